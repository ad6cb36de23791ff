// Standard Base64 (RFC 4648 alphabet, with padding): PowerShell's encoded
// commands and the digests the update service reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumio::media {

std::string base64Encode(std::string_view data);
// Strict decoding: padding required, no foreign characters (line breaks are
// skipped, as MIME-wrapped text has them). Empty when the text is invalid.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace lumio::media
