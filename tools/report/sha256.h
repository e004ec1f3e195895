// SHA-256 (FIPS 180-4), for the hashes of the report page's own script and
// style that its Content-Security-Policy allows.
#ifndef TOLVAN_TOOLS_REPORT_SHA256_H_
#define TOLVAN_TOOLS_REPORT_SHA256_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvan::cli {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_SHA256_H_
