// The suite banner: a 63-column box naming the program, version, date and platform.
#pragma once

#include <cstdio>

namespace velquor::runtime {

inline constexpr const char* kBannerDefaultName = "(anonymous)";
inline constexpr const char* kBannerDefaultVersion = "2.4.1";
inline constexpr const char* kBannerDefaultDate = "2001/12/03";
inline constexpr const char* kBannerPlatform = "(sparc-SunOS-5.6)";

// Prints the banner on stream (nothing for a null stream); a null name, version or date takes
// its default.
void velherald(std::FILE* stream, const char* name, const char* version, const char* date);

}  // namespace velquor::runtime
