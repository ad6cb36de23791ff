// Writes POSIX (ustar) tar archives with pax headers for long names. Entries
// carry fixed times and owners so that equal input gives equal bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace lumio::pack {

class TarWriter {
 public:
  using Sink = std::function<base::Status(std::string_view)>;
  explicit TarWriter(Sink sink) : sink_(std::move(sink)) {}

  // `name` is "/"-separated and relative; directories get a trailing "/".
  base::Status AddDirectory(std::string_view name, uint32_t mode);
  // Announces a regular file of `size` bytes; its data follows through
  // WriteData calls totalling exactly `size`, then EndFile pads the record.
  base::Status BeginFile(std::string_view name, uint32_t mode, uint64_t size);
  base::Status WriteData(std::string_view data);
  base::Status EndFile();
  // The two zero records that end the archive.
  base::Status Finish();

 private:
  base::Status Header(std::string_view name, char type, uint32_t mode, uint64_t size);
  Sink sink_;
  uint64_t remaining_ = 0;
  uint64_t written_in_file_ = 0;
};

}  // namespace lumio::pack
