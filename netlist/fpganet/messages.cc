#include "netlist/fpganet/messages.h"

namespace velquor::fpganet {

void Messages::line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
}

void Messages::err_handl(Level level, std::string_view text) {
  if (level == Level::kWarning) {
    std::fputs("Warning : ", err_);
    line(text);
    return;
  }
  error(text);
}

void Messages::error(std::string_view text) {
  std::fputs("Error : ", err_);
  line(text);
  // A failed run must not look like a success to make or a script.
  stop(1);
}

}  // namespace velquor::fpganet
