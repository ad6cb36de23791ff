// Checks on what the update service hands us before any of it touches the
// network or the disk: the download address and the package's file name.
#include <cstdio>

#include "base/quote.h"
#include "base/url.h"
#include "base/utf.h"
#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

bool safeNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A byte as a quoted character literal: 'a', '/', '\x00', '\u0080', 'é'.
// The byte is read as the code point of the same value.
std::string quoteByte(unsigned char c) {
  switch (c) {
    case '\a':
      return "'\\a'";
    case '\b':
      return "'\\b'";
    case '\f':
      return "'\\f'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\v':
      return "'\\v'";
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    default:
      break;
  }
  char buf[16];
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(buf, sizeof buf, "'\\x%02x'", c);
  } else if (c < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c'", c);
  } else if (c < 0xA1 || c == 0xAD) {
    // C1 controls, the no-break space and the soft hyphen do not print.
    std::snprintf(buf, sizeof buf, "'\\u%04x'", c);
  } else {
    std::string s = "'";
    base::AppendUtf8(s, c);
    return s + "'";
  }
  return buf;
}

}  // namespace

base::Status validateStoreDownloadURL(std::string_view text) {
  auto u = base::ParseUrl(base::TrimSpace(text));
  if (!u) return base::Fail(base::Wrap("media: invalid Store download URL: ", u.error()));
  std::string host = u->Hostname();
  if (host.ends_with(".")) host.pop_back();
  host = base::AsciiLower(host);
  if (host.empty()) return base::Fail("media: Store download URL missing host");
  if (base::EqualFoldAscii(u->scheme, "https")) return {};
  if (base::EqualFoldAscii(u->scheme, "http") &&
      host.ends_with("." + std::string(kStoreCDNDomain))) {
    return {};
  }
  return base::Fail("media: refusing non-HTTPS Store download URL " +
                    base::Quote(u->scheme + "://" + host));
}

base::Result<std::string> sanitizeStoreFileName(std::string_view name) {
  std::string_view n = base::TrimSpace(name);
  if (n.empty() || n == "." || n == "..") {
    return base::Fail("media: empty or invalid Store package name");
  }
  if (n.size() > 200) return base::Fail("media: Store package name too long");
  for (char ch : n) {
    auto c = static_cast<unsigned char>(ch);
    if (!safeNameByte(c)) {
      return base::Fail("media: unsafe character " + quoteByte(c) + " in Store package name");
    }
  }
  if (n.find("..") != std::string_view::npos) {
    return base::Fail("media: Store package name contains path traversal");
  }
  return std::string(n);
}

}  // namespace lumio::media
