#include "runtime/banner.h"

#include <cstring>

namespace velquor::runtime {
namespace {

constexpr const char* kRule = "+-------------------------------------------------------------+";
constexpr const char* kSystemLine = "This program is a part of the velquor system.";
constexpr const char* kNoticeLine = "Copyright (c) the velquor developers.";
constexpr int kInner = 59;  // columns between "| " and " |"

}  // namespace

void velherald(std::FILE* stream, const char* name, const char* version, const char* date) {
  if (stream == nullptr) return;
  if (name == nullptr) name = kBannerDefaultName;
  if (version == nullptr) version = kBannerDefaultVersion;
  if (date == nullptr) date = kBannerDefaultDate;
  // A negative width pads the name on the right so that the line fills the box exactly; a
  // longer name widens the line.
  const int width = static_cast<int>(std::strlen(version) + std::strlen(date) +
                                     std::strlen(kBannerPlatform)) + 3 - kInner;
  std::fprintf(stream, "\n%s\n| %*s %s %s %s |\n| %*s |\n| %*s |\n%s\n\n", kRule, width, name,
               version, date, kBannerPlatform, kInner, kSystemLine, kInner, kNoticeLine, kRule);
}

}  // namespace velquor::runtime
