/*
 * Reads a tar stream header by header. Next skips whatever the caller left unread of the previous
 * entry, then gathers pax ('x') and GNU long-name or long-link ('L', 'K') records and applies them
 * to the next ordinary header, which it checks by checksum and parses into TarHeader. Read then
 * hands out exactly that entry's bytes. remaining_ and pad_ carry the position between the two
 * calls, and end_ stays set once the end marker or a clean end of stream is reached.
 * FileSectionReader is a bounded source over a fixed window of a file.
 */
#include "internal/installer/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace lumio::installer {

const base::Error& ErrTarHeader() {
  static const base::Error e = base::Error::New("tar: invalid header");
  return e;
}

const base::Error& ErrTarUnexpectedEOF() {
  static const base::Error e = base::Error::New("tar: unexpected end of archive");
  return e;
}

// Reads at most remaining_ bytes at offset_ and advances both; a zero-byte read while bytes remain
// means the file is shorter than its section.
base::Result<size_t> FileSectionReader::Read(void* buf, size_t n) {
  if (remaining_ <= 0 || n == 0) return size_t{0};
  n = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(n)));
  auto got = file_.ReadAt(buf, n, offset_);
  if (!got) return got;
  if (*got == 0) return base::Fail("setup file ends inside its payload");
  offset_ += static_cast<int64_t>(*got);
  remaining_ -= static_cast<int64_t>(*got);
  return got;
}

namespace {

constexpr size_t kBlock = 512;
// Pax and GNU long-name records are small; a larger one is a corrupt archive,
// not a reason to allocate.
constexpr int64_t kMaxSpecialSize = 1 << 20;

// Header fields are NUL-padded but need not end in a NUL when full, so the view stops at the first
// NUL or at len.
std::string_view Field(const unsigned char* blk, size_t off, size_t len) {
  std::string_view f(reinterpret_cast<const char*>(blk) + off, len);
  if (auto nul = f.find('\0'); nul != std::string_view::npos) f = f.substr(0, nul);
  return f;
}

// Octal, or base-256 (GNU) when the first byte has its high bit set.
bool ParseNumeric(const unsigned char* blk, size_t off, size_t len, int64_t& out) {
  const unsigned char* p = blk + off;
  // Base-256: the top bit marks the form and bit 6 would be a sign. The low 6 bits and each later
  // byte are big-endian digits, and the shift check stops before the value exceeds 64 bits.
  if (p[0] & 0x80) {
    if (p[0] & 0x40) return false;  // negative
    uint64_t v = p[0] & 0x3F;
    for (size_t i = 1; i < len; ++i) {
      if (v > (UINT64_MAX >> 8)) return false;
      v = (v << 8) | p[i];
    }
    if (v > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  // Spaces and NULs around the octal digits are trimmed, and an all-blank field gives 0; for
  // example "0000644 " gives 420.
  std::string_view f(reinterpret_cast<const char*>(p), len);
  size_t b = 0, e = f.size();
  while (b < e && (f[b] == ' ' || f[b] == '\0')) ++b;
  while (e > b && (f[e - 1] == ' ' || f[e - 1] == '\0')) --e;
  int64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (f[i] < '0' || f[i] > '7') return false;
    if (v > (INT64_MAX >> 3)) return false;
    v = v * 8 + (f[i] - '0');
  }
  out = v;
  return true;
}

// Sums all 512 bytes with the checksum field counted as eight spaces; both unsigned and signed
// byte sums are accepted.
bool ChecksumOK(const unsigned char* blk) {
  int64_t want = 0;
  if (!ParseNumeric(blk, 148, 8, want)) return false;
  int64_t unsigned_sum = 0, signed_sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    unsigned char c = (i >= 148 && i < 156) ? ' ' : blk[i];
    unsigned_sum += c;
    signed_sum += static_cast<signed char>(c);
  }
  return want == unsigned_sum || want == signed_sum;
}

bool AllZero(const unsigned char* blk) {
  return std::all_of(blk, blk + kBlock, [](unsigned char c) { return c == 0; });
}

// Pax records: "<length> <key>=<value>\n", the length counting the whole record.
bool ParsePax(std::string_view data, std::map<std::string, std::string>& out) {
  // For example, "12 path=a/b\n" has len 12 (3 + 8 + 1). rec is "path=a/b" because len - sp - 2
  // drops the space and the newline. A later duplicate key overwrites the earlier one.
  while (!data.empty()) {
    size_t sp = data.find(' ');
    if (sp == std::string_view::npos || sp == 0) return false;
    size_t len = 0;
    for (size_t i = 0; i < sp; ++i) {
      // Stopping once len already exceeds the data keeps the next multiply from overflowing.
      if (data[i] < '0' || data[i] > '9' || len > data.size()) return false;
      len = len * 10 + static_cast<size_t>(data[i] - '0');
    }
    if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return false;
    std::string_view rec = data.substr(sp + 1, len - sp - 2);
    size_t eq = rec.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    out[std::string(rec.substr(0, eq))] = std::string(rec.substr(eq + 1));
    data.remove_prefix(len);
  }
  return true;
}

bool IsHeaderOnlyType(char t) {
  return t == '1' || t == '2' || t == '3' || t == '4' || t == '5' || t == '6';
}

}  // namespace

// Loops because one Read may return fewer bytes than asked. A zero read ends it with got short,
// and the caller decides whether that is an error.
base::Status TarReader::readFull(void* buf, size_t n, size_t& got) {
  auto* p = static_cast<char*>(buf);
  got = 0;
  while (got < n) {
    auto r = src_.Read(p + got, n - got);
    if (!r) return base::Fail(r.error());
    if (*r == 0) break;
    got += *r;
  }
  return {};
}

// Discards n bytes in 8 KiB chunks; any shortfall is an unexpected end.
base::Status TarReader::skip(int64_t n) {
  char buf[8192];
  while (n > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
    size_t got = 0;
    if (auto st = readFull(buf, want, got); !st) return st;
    if (got < want) return base::Fail(ErrTarUnexpectedEOF());
    n -= static_cast<int64_t>(got);
  }
  return {};
}

base::Result<std::string> TarReader::readSpecial(int64_t size) {
  // The size is capped before allocating. Afterwards the record's padding up to the next block is
  // skipped: 30 bytes of data skip 482.
  if (size > kMaxSpecialSize) return base::Fail(ErrTarHeader());
  std::string data(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (auto st = readFull(data.data(), data.size(), got); !st) return base::Fail(st.error());
  if (got < data.size()) return base::Fail(ErrTarUnexpectedEOF());
  if (auto st = skip((static_cast<int64_t>(kBlock) - size % kBlock) % kBlock); !st) {
    return base::Fail(st.error());
  }
  return data;
}

base::Result<bool> TarReader::Next(TarHeader& hdr) {
  if (end_) return false;
  // Skips what the caller did not read of the previous entry, plus its padding, so the stream sits
  // on a header.
  if (auto st = skip(remaining_ + pad_); !st) return base::Fail(st.error());
  remaining_ = pad_ = 0;

  std::map<std::string, std::string> pax;
  std::string gnu_name, gnu_link;
  bool have_gnu_name = false, have_gnu_link = false;
  unsigned char blk[kBlock];
  for (;;) {
    size_t got = 0;
    if (auto st = readFull(blk, kBlock, got); !st) return base::Fail(st.error());
    // A stream that ends exactly on a block boundary without zero blocks is taken as a normal end.
    if (got == 0) {
      end_ = true;
      return false;
    }
    if (got < kBlock) return base::Fail(ErrTarUnexpectedEOF());
    if (AllZero(blk)) {
      // The archive ends with two zero blocks; a lone one before the end of
      // the stream is accepted too, anything else after it is not.
      if (auto st = readFull(blk, kBlock, got); !st) return base::Fail(st.error());
      if (got == 0 || (got == kBlock && AllZero(blk))) {
        end_ = true;
        return false;
      }
      return base::Fail(got < kBlock ? ErrTarUnexpectedEOF() : ErrTarHeader());
    }
    if (!ChecksumOK(blk)) return base::Fail(ErrTarHeader());

    int64_t size = 0, mode = 0;
    if (!ParseNumeric(blk, 124, 12, size) || !ParseNumeric(blk, 100, 8, mode)) {
      return base::Fail(ErrTarHeader());
    }
    const char type = static_cast<char>(blk[156]);
    // These records only fill pax, gnu_name and gnu_link, which are fresh on each call, so they
    // affect only the next ordinary header in this call.
    if (type == 'x' || type == 'L' || type == 'K') {
      auto data = readSpecial(size);
      if (!data) return base::Fail(data.error());
      if (type == 'x') {
        if (!ParsePax(*data, pax)) return base::Fail(ErrTarHeader());
      } else {
        std::string_view v = *data;
        if (auto nul = v.find('\0'); nul != std::string_view::npos) v = v.substr(0, nul);
        (type == 'L' ? gnu_name : gnu_link) = std::string(v);
        (type == 'L' ? have_gnu_name : have_gnu_link) = true;
      }
      continue;
    }

    hdr = TarHeader{};
    hdr.type = type;
    hdr.mode = static_cast<uint32_t>(mode & 07777);
    hdr.name = std::string(Field(blk, 0, 100));
    hdr.linkname = std::string(Field(blk, 157, 100));
    // The six-byte "ustar\0" magic decides whether the 155-byte prefix field is used; the GNU
    // "ustar  " magic does not match, so its prefix area is ignored.
    const bool ustar = std::memcmp(blk + 257, "ustar\0", 6) == 0;
    if (ustar) {
      std::string_view prefix = Field(blk, 345, 155);
      if (!prefix.empty()) hdr.name = std::string(prefix) + "/" + hdr.name;
    }
    // Names are taken in rising priority: ustar prefix plus name, then the GNU long name, then the
    // pax path; links follow the same order.
    if (have_gnu_name) hdr.name = gnu_name;
    if (have_gnu_link) hdr.linkname = gnu_link;
    if (auto it = pax.find("path"); it != pax.end()) hdr.name = it->second;
    if (auto it = pax.find("linkpath"); it != pax.end()) hdr.linkname = it->second;
    // The pax size is plain decimal; the guard rejects any digit that would push it past
    // INT64_MAX.
    if (auto it = pax.find("size"); it != pax.end()) {
      int64_t v = 0;
      if (it->second.empty()) return base::Fail(ErrTarHeader());
      for (char c : it->second) {
        if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) return base::Fail(ErrTarHeader());
        v = v * 10 + (c - '0');
      }
      size = v;
    }
    // Links, devices, directories and fifos carry no data whatever their size
    // field says (POSIX: the field is ignored for them).
    hdr.size = IsHeaderOnlyType(type) ? 0 : size;
    remaining_ = hdr.size;
    // pad_ rounds up to the next block: a size of 1000 gives 24, and 1024 gives 0.
    pad_ = (static_cast<int64_t>(kBlock) - hdr.size % kBlock) % kBlock;
    return true;
  }
}

// Never returns more than the entry's remaining bytes. It returns 0 once the entry is used up, and
// an error if the stream ends before that.
base::Result<size_t> TarReader::Read(void* buf, size_t n) {
  if (remaining_ <= 0 || n == 0) return size_t{0};
  n = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(n)));
  auto got = src_.Read(buf, n);
  if (!got) return got;
  if (*got == 0) return base::Fail(ErrTarUnexpectedEOF());
  remaining_ -= static_cast<int64_t>(*got);
  return got;
}

}  // namespace lumio::installer
