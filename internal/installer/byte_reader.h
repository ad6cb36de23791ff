// The small streaming interface that connects the setup file, the Zstandard
// decoder and the tar reader, so the payload flows through without ever being
// held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "base/file.h"

namespace lumio::installer {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to n bytes; 0 means the end of the stream.
  virtual base::Result<size_t> Read(void* buf, size_t n) = 0;
};

// A byte range of an open file, read by offset (the file's position is not used).
class FileSectionReader : public ByteReader {
 public:
  FileSectionReader(base::File& file, int64_t offset, int64_t size)
      : file_(file), offset_(offset), remaining_(size) {}
  base::Result<size_t> Read(void* buf, size_t n) override;

 private:
  base::File& file_;
  int64_t offset_;
  int64_t remaining_;
};

}  // namespace lumio::installer
