#pragma once

#include <cstdint>
#include <string_view>

namespace weft::svg {

// The 0xRRGGBB value of a CSS named colour given in lower case.
bool LookupNamedColor(std::string_view lower_name, uint32_t* rgb);

}  // namespace weft::svg
