// Lexical path manipulation with POSIX and Windows flavours, so that Windows
// path logic is exercised natively too. Semantics follow Go's path/filepath.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace base::path {

enum class Style { kPosix, kWindows };

#ifdef _WIN32
inline constexpr Style kNative = Style::kWindows;
#else
inline constexpr Style kNative = Style::kPosix;
#endif

bool IsSeparator(char c, Style s = kNative);
char Separator(Style s = kNative);

// Drive letter ("C:") or UNC share ("\\host\share") prefix; empty on POSIX.
std::string_view VolumeName(std::string_view p, Style s = kNative);
// Shortest equivalent path: repeated separators collapsed, "." elements
// dropped, ".." resolved lexically ("/.." stays "/"); "" becomes ".".
std::string Clean(std::string_view p, Style s = kNative);
// Joins the non-empty elements with the separator and cleans the result.
std::string Join(std::initializer_list<std::string_view> elems, Style s = kNative);
inline std::string Join(std::string_view a, std::string_view b, Style s = kNative) {
  return Join({a, b}, s);
}
// Last element, trailing separators ignored; "." for "".
std::string Base(std::string_view p, Style s = kNative);
// Everything but the last element, cleaned.
std::string Dir(std::string_view p, Style s = kNative);
bool IsAbs(std::string_view p, Style s = kNative);
// Extension of the last element including the dot, or "".
std::string Ext(std::string_view p, Style s = kNative);
// Separators replaced: to "/" / from "/" to the style's separator.
std::string ToSlash(std::string_view p, Style s = kNative);
std::string FromSlash(std::string_view p, Style s = kNative);

}  // namespace base::path
