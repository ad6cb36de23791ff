/*
 * Lexical path operations for a Style that sets which characters separate elements: POSIX uses
 * only '/', while Windows accepts '/' and '\' and also recognises a volume prefix. VolumeNameLen
 * measures that prefix. Clean, Base, Dir and IsAbs set it aside and work on the rest, and Join
 * concatenates its elements and then runs Clean. Nothing touches the file system, and results come
 * back with the style's own separator through FromSlash.
 */
#include "base/path.h"

#include <vector>

namespace base::path {

bool IsSeparator(char c, Style s) { return c == '/' || (s == Style::kWindows && c == '\\'); }

char Separator(Style s) { return s == Style::kWindows ? '\\' : '/'; }

namespace {

// Length of the Windows volume prefix, or 0 on POSIX or when there is none. A letter followed by
// ':' gives 2. For a UNC path the host must be non-empty and must not start with '.', and the
// share must follow after one separator; \\host\share\x gives 12, the length of \\host\share.
size_t VolumeNameLen(std::string_view p, Style s) {
  if (s != Style::kWindows || p.size() < 2) return 0;
  char c = p[0];
  if (p[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 2;
  size_t l = p.size();
  if (l >= 5 && IsSeparator(p[0], s) && IsSeparator(p[1], s) && !IsSeparator(p[2], s) &&
      p[2] != '.') {
    // \\host\share: the host, one separator, then the share name.
    for (size_t n = 3; n < l - 1; ++n) {
      if (IsSeparator(p[n], s)) {
        ++n;
        if (!IsSeparator(p[n], s)) {
          if (p[n] == '.') break;
          for (; n < l; ++n) {
            if (IsSeparator(p[n], s)) break;
          }
          return n;
        }
        break;
      }
    }
  }
  return 0;
}

}  // namespace

std::string_view VolumeName(std::string_view p, Style s) {
  return p.substr(0, VolumeNameLen(p, s));
}

std::string FromSlash(std::string_view p, Style s) {
  std::string out(p);
  if (s == Style::kWindows) {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
  }
  return out;
}

std::string ToSlash(std::string_view p, Style s) {
  std::string out(p);
  if (s == Style::kWindows) {
    for (char& c : out) {
      if (c == '\\') c = '/';
    }
  }
  return out;
}

std::string Clean(std::string_view original, Style s) {
  size_t vol_len = VolumeNameLen(original, s);
  std::string_view p = original.substr(vol_len);
  if (p.empty()) {
    if (vol_len > 1 && IsSeparator(original[0], s) && IsSeparator(original[1], s)) {
      return FromSlash(original, s);  // UNC share root
    }
    // With only a volume left, a drive gets "." appended ("C:" becomes "C:."), and an empty path
    // becomes ".".
    return std::string(original) + ".";
  }
  const char sep = Separator(s);
  bool rooted = IsSeparator(p[0], s);
  size_t n = p.size();
  std::string out;
  out.reserve(n + 1);
  // r indexes into p. dotdot is the length of out that a ".." may not cut back past: 1 after the
  // root, or the end of the last ".." written into a relative result.
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += sep;
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(p[r], s)) {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || IsSeparator(p[r + 1], s))) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || IsSeparator(p[r + 2], s))) {
      r += 2;
      // Backtracks to the previous separator, so "a/b/c/.." trims "a/b/c" to "a/b". At a rooted
      // top the ".." is dropped ("/../x" cleans to "/x"); a relative path keeps it, so "../../x"
      // stays as it is.
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && !IsSeparator(out[w], s)) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += sep;
        out += "..";
        dotdot = out.size();
      }
    } else {
      // A separator goes before every element except the first one and the one right after the
      // root "/".
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += sep;
      for (; r < n && !IsSeparator(p[r], s); ++r) out += p[r];
    }
  }
  if (out.empty()) out = ".";
  // The volume prefix is put back with its separators converted, so "C:/x/y" becomes "C:\x\y".
  return FromSlash(std::string(original.substr(0, vol_len)), s) + FromSlash(out, s);
}

std::string Join(std::initializer_list<std::string_view> elems, Style s) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (any) {
      // A bare drive letter followed by more elements stays drive-relative ("C:a").
      bool bare_drive = s == Style::kWindows && joined.size() == 2 && joined[1] == ':' &&
                        VolumeNameLen(joined, s) == 2;
      if (!bare_drive) joined += Separator(s);
    }
    joined.append(e);
    any = true;
  }
  // Only when every element was empty is the result "" rather than Clean's ".".
  if (!any) return "";
  return Clean(joined, s);
}

std::string Base(std::string_view p, Style s) {
  if (p.empty()) return ".";
  while (!p.empty() && IsSeparator(p.back(), s)) p.remove_suffix(1);
  // The volume is removed after the trailing separators, so a bare "C:" or "/" leaves nothing and
  // the separator alone is returned.
  p = p.substr(VolumeNameLen(p, s));
  size_t i = p.size();
  while (i > 0 && !IsSeparator(p[i - 1], s)) --i;
  p = p.substr(i);
  if (p.empty()) return std::string(1, Separator(s));
  return std::string(p);
}

std::string Dir(std::string_view p, Style s) {
  std::string_view vol = VolumeName(p, s);
  size_t i = p.size();
  while (i > vol.size() && !IsSeparator(p[i - 1], s)) --i;
  // Keeps everything up to and including the last separator after the volume, then cleans it.
  // "C:x" leaves "", which cleans to "." and gives "C:.". A UNC share with no directory part
  // returns just the share instead of appending ".".
  std::string dir = Clean(p.substr(vol.size(), i - vol.size()), s);
  if (dir == "." && vol.size() > 2) return FromSlash(vol, s);
  return FromSlash(vol, s) + dir;
}

// POSIX needs a leading '/'. On Windows the path must carry a volume: a UNC share is always
// absolute, and a drive is absolute only when a separator follows it, so "\x" with no volume is
// not absolute.
bool IsAbs(std::string_view p, Style s) {
  if (s == Style::kPosix) return !p.empty() && p[0] == '/';
  size_t l = VolumeNameLen(p, s);
  if (l == 0) return false;
  if (IsSeparator(p[0], s) && IsSeparator(p[1], s)) return true;  // UNC
  p = p.substr(l);
  return !p.empty() && IsSeparator(p[0], s);
}

// Scans back from the end and stops at the first separator, so a dot that only appears in a
// directory name ("dir.d/file") gives "".
std::string Ext(std::string_view p, Style s) {
  for (size_t i = p.size(); i > 0; --i) {
    if (IsSeparator(p[i - 1], s)) break;
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace base::path
