// A streaming reader of tar archives: POSIX ustar, pax extended headers (long
// names, large sizes) and GNU long names. Headers are verified by checksum;
// every other entry type is passed on for the caller to skip.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "internal/installer/byte_reader.h"

namespace lumio::installer {

struct TarHeader {
  std::string name;      // as stored (pax path, GNU long name, or ustar prefix/name)
  char type = '0';       // type flag byte; '\0' and '0' are regular files, '5' directories
  uint32_t mode = 0;     // permission bits
  int64_t size = 0;      // data bytes; 0 for links, devices, directories and fifos
  std::string linkname;  // target of a link entry
};

class TarReader {
 public:
  explicit TarReader(ByteReader& src) : src_(src) {}

  // Moves to the next entry, skipping what is left of the current one.
  // Returns false at the end of the archive.
  base::Result<bool> Next(TarHeader& hdr);
  // Reads the current entry's data; 0 at its end. A stream that ends early is an error.
  base::Result<size_t> Read(void* buf, size_t n);

 private:
  // Reads exactly n bytes; `got` reports how many arrived before the stream ended.
  base::Status readFull(void* buf, size_t n, size_t& got);
  base::Status skip(int64_t n);
  base::Result<std::string> readSpecial(int64_t size);

  ByteReader& src_;
  int64_t remaining_ = 0;  // data bytes left in the current entry
  int64_t pad_ = 0;        // padding after them up to the block boundary
  bool end_ = false;
};

// Error sentinels, for tests and callers that tell them apart.
const base::Error& ErrTarHeader();         // "tar: invalid header"
const base::Error& ErrTarUnexpectedEOF();  // "tar: unexpected end of archive"

}  // namespace lumio::installer
