#include "weft/ui/quote.h"

#include <charconv>
#include <cstdio>

namespace weft::ui {

std::string formatFloat(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace weft::ui
