/*
 * Emits a ustar tar stream through a sink. Each entry is a 512-byte header; a file's header is
 * followed by exactly its announced data and zero padding up to the next 512-byte boundary, and
 * Finish appends two zero blocks. Long names are split between the ustar prefix and name fields
 * where possible; otherwise a pax "x" header carrying a path record comes first. BeginFile,
 * WriteData and EndFile share remaining_ and written_in_file_, so one file's calls must not
 * interleave with another entry.
 */
#include "tools/lumio-pack/tar_writer.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace lumio::pack {

namespace {

constexpr size_t kBlock = 512;

// With len 8, the mode 0644 becomes "0000644" followed by a NUL.
void Octal(char* field, size_t len, uint64_t v) {
  // len-1 octal digits, zero padded, NUL terminated.
  std::snprintf(field, len, "%0*llo", static_cast<int>(len - 1),
                static_cast<unsigned long long>(v));
}

// One pax record: "<len> <key>=<value>\n" where <len> counts itself.
std::string PaxRecord(std::string_view key, std::string_view value) {
  // The length prefix counts its own digits, so it is found by iteration: for key "path" and value
  // "a/b" the body is 10, 11 is tried, 2 + 10 gives 12, which holds, giving "12 path=a/b\n".
  size_t body = 1 + key.size() + 1 + value.size() + 1;
  size_t len = body + 1;
  while (std::to_string(len).size() + body != len) len = std::to_string(len).size() + body;
  return std::to_string(len) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

}  // namespace

base::Status TarWriter::Header(std::string_view name, char type, uint32_t mode, uint64_t size) {
  std::array<char, kBlock> h{};
  std::string_view stored = name;
  std::string_view prefix;
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (name.size() > 100 || !ascii) {
    // Prefer the ustar prefix field (split at a "/"); names that do not fit,
    // or are not ASCII, get a pax extended header carrying the full name.
    size_t cut = name.find('/', name.size() > 101 ? name.size() - 101 : 0);
    // cut > 0 and cut + 1 < size reject an empty prefix or an empty name; the prefix field holds
    // at most 155 bytes.
    if (ascii && cut != std::string_view::npos && cut > 0 && cut <= 155 && cut + 1 < name.size()) {
      prefix = name.substr(0, cut);
      stored = name.substr(cut + 1);
    } else {
      std::string rec = PaxRecord("path", name);
      // The recursive call uses a short ASCII name, so it writes a plain header; the record
      // follows as data padded to whole blocks.
      if (auto st = Header("PaxHeaders/entry", 'x', 0644, rec.size()); !st) return st;
      rec.resize((rec.size() + kBlock - 1) / kBlock * kBlock, '\0');
      if (auto st = sink_(rec); !st) return st;
      // The entry's own header still carries the first 100 bytes of the name; the pax path record
      // takes precedence over it.
      stored = name.substr(0, std::min<size_t>(name.size(), 100));
    }
  }
  std::memcpy(h.data(), stored.data(), std::min<size_t>(stored.size(), 100));
  Octal(&h[100], 8, mode & 07777);
  Octal(&h[108], 8, 0);  // uid
  Octal(&h[116], 8, 0);  // gid
  Octal(&h[124], 12, size);
  Octal(&h[136], 12, 0);  // mtime: fixed for reproducible archives
  // The checksum is summed with its own field as eight spaces, as ustar requires, then stored as
  // six octal digits, a NUL and a space.
  std::memset(&h[148], ' ', 8);
  h[156] = type;
  // The magic "ustar" includes its NUL; the version "00" has none.
  std::memcpy(&h[257], "ustar", 6);
  std::memcpy(&h[263], "00", 2);
  if (!prefix.empty()) std::memcpy(&h[345], prefix.data(), prefix.size());
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  std::snprintf(&h[148], 8, "%06o", sum);
  h[155] = ' ';
  return sink_(std::string_view(h.data(), h.size()));
}

base::Status TarWriter::AddDirectory(std::string_view name, uint32_t mode) {
  std::string n(name);
  if (!n.ends_with('/')) n += '/';
  return Header(n, '5', mode, 0);
}

base::Status TarWriter::BeginFile(std::string_view name, uint32_t mode, uint64_t size) {
  remaining_ = size;
  written_in_file_ = 0;
  return Header(name, '0', mode, size);
}

base::Status TarWriter::WriteData(std::string_view data) {
  // remaining_ holds what the header announced, and the check fails before any byte of the excess
  // reaches the sink.
  if (data.size() > remaining_) return base::Fail("tar: file grew while it was being packed");
  remaining_ -= data.size();
  written_in_file_ += data.size();
  return sink_(data);
}

base::Status TarWriter::EndFile() {
  if (remaining_ != 0) return base::Fail("tar: file shrank while it was being packed");
  // Bytes up to the next 512 boundary: 1000 bytes written needs 24, 1024 needs 0.
  size_t pad = (kBlock - written_in_file_ % kBlock) % kBlock;
  if (pad == 0) return {};
  static const std::array<char, kBlock> zeros{};
  return sink_(std::string_view(zeros.data(), pad));
}

base::Status TarWriter::Finish() {
  static const std::array<char, 2 * kBlock> zeros{};
  return sink_(std::string_view(zeros.data(), zeros.size()));
}

}  // namespace lumio::pack
