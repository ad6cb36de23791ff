// Small helpers shared by the installer's JSON readers (nlohmann-json stays
// out of public headers; include this only from .cpp files).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lumio::installer::jsonutil {

// Parses `text`; syntax errors become an Error with the parser's position text.
base::Result<nlohmann::json> Parse(std::string_view text);

// The JSON type name used in messages ("number", "array", ...).
std::string TypeName(const nlohmann::json& v);

}  // namespace lumio::installer::jsonutil
