// Version banners of the two editions.
#ifndef TOLVAN_PLUGIN_VERSION_H_
#define TOLVAN_PLUGIN_VERSION_H_

namespace tolvan {

inline constexpr char kCurrentBanner[] = "TOLVAN  8.3.0.251-20071022";
inline constexpr char kLegacyBanner[] = "TOLVAN  8.0.0.1-20021119";
inline constexpr int kInterfaceLevel = 200000;

#if defined(TOLVAN_LEGACY_EDITION)
inline constexpr const char (&kBanner)[sizeof kLegacyBanner] = kLegacyBanner;
#else
inline constexpr const char (&kBanner)[sizeof kCurrentBanner] = kCurrentBanner;
#endif

}  // namespace tolvan

#endif  // TOLVAN_PLUGIN_VERSION_H_
