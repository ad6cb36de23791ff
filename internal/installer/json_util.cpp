/*
 * Wraps nlohmann::json parsing so callers get a base::Result instead of an exception. Also names a
 * value's JSON type for use in messages.
 */
#include "internal/installer/json_util.h"

namespace lumio::installer::jsonutil {

base::Result<nlohmann::json> Parse(std::string_view text) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the position text.
    std::string_view what = e.what();
    // The prefix is stripped only when the text starts with the library's tag and contains a
    // closing "] ". Otherwise the whole what() text is kept as the message.
    if (auto close = what.find("] "); what.starts_with("[json.exception") && close != what.npos) {
      what.remove_prefix(close + 2);
    }
    return base::Fail(std::string(what));
  }
}

std::string TypeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    // Any type not listed above reports as "number"; this includes the integer, unsigned and
    // floating-point kinds.
    default:
      return "number";
  }
}

}  // namespace lumio::installer::jsonutil
