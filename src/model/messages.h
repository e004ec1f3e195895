// Every line the run report can hold. Each ends in "\n".
#ifndef TOLVAN_MODEL_MESSAGES_H_
#define TOLVAN_MODEL_MESSAGES_H_

#include <string>
#include <string_view>

namespace tolvan {

inline constexpr char kMsgConversionNotNeeded[] = "CONVERSION NOT NEEDED.\n";
inline constexpr char kMsgGrowthOutOfSequence[] =
    "GROWTH DELTA'S ARE NOT IN THE EXPECTED SEQUENCE.\n";

// "UNABLE TO OPEN FILE [path].\n"
std::string MsgCannotOpen(std::string_view path);
// "UNABLE TO WRITE FILE [path].\n"
std::string MsgCannotWrite(std::string_view path);
// "UNABLE TO READ SECTION section - LINE line.\n"
std::string MsgCannotReadSection(int section, long long line);

}  // namespace tolvan

#endif  // TOLVAN_MODEL_MESSAGES_H_
