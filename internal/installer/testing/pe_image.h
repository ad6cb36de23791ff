// Small PE images for tests of signature handling: a valid PE32+ header with
// one section, and certificate tables laid out as signing tools lay them out.
// Header-only; tests of the installer and of the packer share it.
#pragma once

#include <cstdint>
#include <string>

namespace lumio::installer::testing {

inline void Put16(std::string& b, size_t at, uint16_t v) {
  for (int i = 0; i < 2; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

inline constexpr size_t kImageOptionalHeader = 0x98;
inline constexpr size_t kImageChecksum = kImageOptionalHeader + 64;
inline constexpr size_t kImageSecurityEntry = kImageOptionalHeader + 112 + 4 * 8;

// A 1024-byte x64 console image: headers, then one 512-byte code section
// filled with `fill`.
inline std::string MakePeImage(char fill = '\xC3') {
  std::string b(1024, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x80);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  Put16(b, 0x84, 0x8664);  // machine: x64
  Put16(b, 0x86, 1);       // one section
  Put16(b, 0x94, 240);     // size of the optional header
  Put16(b, 0x96, 0x22);    // executable, large-address aware
  const size_t o = kImageOptionalHeader;
  Put16(b, o, 0x20B);  // PE32+
  Put32(b, o + 4, 0x200);
  Put32(b, o + 16, 0x1000);  // entry point
  Put32(b, o + 20, 0x1000);
  Put32(b, o + 24, 0x40000000);  // image base
  Put32(b, o + 32, 0x1000);      // section alignment
  Put32(b, o + 36, 0x200);       // file alignment
  Put16(b, o + 40, 6);
  Put16(b, o + 48, 6);
  Put32(b, o + 56, 0x2000);  // size of image
  Put32(b, o + 60, 0x200);   // size of headers
  Put16(b, o + 68, 3);       // console subsystem
  Put32(b, o + 72, 0x100000);
  Put32(b, o + 80, 0x1000);
  Put32(b, o + 88, 0x100000);
  Put32(b, o + 96, 0x1000);
  Put32(b, o + 108, 16);  // data directories
  const size_t s = o + 240;
  b.replace(s, 5, ".text");
  Put32(b, s + 8, 0x200);
  Put32(b, s + 12, 0x1000);
  Put32(b, s + 16, 0x200);
  Put32(b, s + 20, 0x200);
  Put32(b, s + 36, 0x60000020);  // code, execute, read
  for (size_t i = 0x200; i < 0x400; ++i) b[i] = fill;
  return b;
}

inline void SetSecurityEntry(std::string& file, uint32_t offset, uint32_t size) {
  Put32(file, kImageSecurityEntry, offset);
  Put32(file, kImageSecurityEntry + 4, size);
}

// Appends what a signing tool appends: zero padding to a multiple of eight,
// then one WIN_CERTIFICATE entry of `data_len` bytes of PKCS#7 data, padded
// to eight bytes; the header's entry names the table. Returns its offset.
inline size_t AppendCertificateTable(std::string& file, size_t data_len, char fill = 'C') {
  file.append((8 - file.size() % 8) % 8, '\0');
  const size_t at = file.size();
  std::string entry(8 + data_len, fill);
  Put32(entry, 0, static_cast<uint32_t>(8 + data_len));
  Put16(entry, 4, 0x0200);
  Put16(entry, 6, 2);
  entry.append((8 - entry.size() % 8) % 8, '\0');
  file += entry;
  SetSecurityEntry(file, static_cast<uint32_t>(at), static_cast<uint32_t>(entry.size()));
  return at;
}

}  // namespace lumio::installer::testing
