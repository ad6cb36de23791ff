// Test and benchmark payloads: a small tar writer (ustar, pax or GNU long
// names), Zstandard compression, and setup files laid out as the packer
// writes them (stub, payload, metadata, trailer).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/installer/bundle.h"

namespace lumio::installer::testing {

enum class LongName { kPax, kGnu };

struct TarEntry {
  std::string name;
  std::string data;
  char type = '0';
  uint32_t mode = 0644;
  std::string linkname;
  LongName longName = LongName::kPax;  // used when the name does not fit in 100 bytes
};

// Writes tar blocks to a sink as entries are added.
class TarWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit TarWriter(Sink sink) : sink_(std::move(sink)) {}

  void Add(const TarEntry& e);
  // Streaming form for large files: the header, then exactly `size` bytes of
  // data in any number of writes, then EndEntry.
  void BeginEntry(const TarEntry& e, int64_t size);
  void WriteData(std::string_view data);
  void EndEntry();
  // The two zero blocks that end an archive.
  void Finish();

 private:
  void header(std::string_view name, char type, int64_t size, uint32_t mode,
              std::string_view linkname);
  Sink sink_;
  int64_t written_ = 0;
};

std::string BuildTar(const std::vector<TarEntry>& entries);
std::string ZstdCompress(std::string_view data, int level = 3);

// Compresses a stream into a file (for payloads too large to hold in memory).
class ZstdFileWriter {
 public:
  ~ZstdFileWriter();
  static base::Result<std::unique_ptr<ZstdFileWriter>> Create(const std::string& path,
                                                              int level = 3);
  void Write(std::string_view data);
  // Ends the frame and closes the file; returns the compressed size.
  base::Result<int64_t> Close();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A setup file: `stub`, then the compressed payload, the metadata and the trailer.
base::Status WriteBundleFile(const std::string& path, std::string_view stub,
                             std::string_view payload, const Metadata& meta);
// The same with the payload taken from a file (streamed).
base::Status WriteBundleFileFrom(const std::string& path, std::string_view stub,
                                 const std::string& payload_path, const Metadata& meta);

// Metadata for a set of entries: FileCount and InstalledSize of the regular files.
Metadata MetadataFor(const std::vector<TarEntry>& entries);

// Every entry below `dir`, keyed by its "/"-separated relative path: a file's
// content, "<dir>" for a directory, "<link>" for a link.
std::map<std::string, std::string> SnapshotTree(const std::string& dir);

// A fresh directory in the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Join(std::string_view rel) const;

 private:
  std::string path_;
};

}  // namespace lumio::installer::testing
