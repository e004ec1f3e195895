// Version banners of the two editions, and the interface level.
#ifndef TOLVAN_PLUGIN_VERSION_H_
#define TOLVAN_PLUGIN_VERSION_H_

#include "tolvan/tolvan.h"

namespace tolvan {

inline constexpr char kCurrentBanner[] = "TOLVAN  8.3.0.251-20071022";
inline constexpr char kLegacyBanner[] = "TOLVAN  8.0.0.1-20021119";
inline constexpr int kInterfaceLevel = TOLVAN_INTERFACE_LEVEL;

// The public header promises a buffer of TOLVAN_VERSION_BUFFER_SIZE bytes
// holds either banner with its NUL, and no larger one is needed.
static_assert(sizeof kCurrentBanner <= TOLVAN_VERSION_BUFFER_SIZE);
static_assert(sizeof kLegacyBanner <= TOLVAN_VERSION_BUFFER_SIZE);
static_assert(sizeof kCurrentBanner == TOLVAN_VERSION_BUFFER_SIZE ||
              sizeof kLegacyBanner == TOLVAN_VERSION_BUFFER_SIZE);

#if defined(TOLVAN_LEGACY_EDITION)
inline constexpr const char (&kBanner)[sizeof kLegacyBanner] = kLegacyBanner;
#else
inline constexpr const char (&kBanner)[sizeof kCurrentBanner] = kCurrentBanner;
#endif

}  // namespace tolvan

#endif  // TOLVAN_PLUGIN_VERSION_H_
