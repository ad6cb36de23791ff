// Reading the app folder's files for the packer. ReadChunks reads one file in
// 1 MiB chunks; Prefetcher reads a list of files in order on a thread of its
// own, a bounded number of chunks ahead of the packing thread, so that reading
// (from disk, for a large app) overlaps building and compressing the archive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"

namespace lumio::pack {

using ChunkSink = std::function<base::Status(std::string_view)>;

// Feeds the file at `path` to `sink` in chunks of at most 1 MiB. Fails with the
// read error (prefixed with the path), the sink's error, or when the file
// holds more than `limit` bytes.
base::Status ReadChunks(const std::string& path, uint64_t limit, const ChunkSink& sink);

class Prefetcher {
 public:
  struct File {
    std::string path;
    uint64_t size = 0;  // as listed; a file that grew since is an error
  };
  // Starts reading at once; at most `max_chunks` chunks wait in memory.
  explicit Prefetcher(std::vector<File> files, size_t max_chunks = 16);
  // Stops the reading thread and waits for it.
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Feeds the next file of the list to `sink`, on the calling thread (the
  // same one every time). Fails as ReadChunks does; after a failure the
  // reading has stopped and every later call fails. Calling it more often than
  // there are files is a programming error.
  base::Status Next(const ChunkSink& sink);

 private:
  using Buffer = std::unique_ptr<char[]>;
  struct Chunk {
    Buffer data;  // kChunkSize bytes, `size` of them used
    size_t size = 0;
    bool end = false;  // the file's last chunk has been delivered
    base::Error error;
  };
  void Run(std::stop_token stop);
  base::Status ReadFile(const File& f, const std::stop_token& stop);
  // Queues a chunk, waiting for room; false when asked to stop meanwhile.
  bool Push(Chunk c, const std::stop_token& stop);
  Buffer TakeBuffer();

  const std::vector<File> files_;
  const size_t max_chunks_;
  size_t next_ = 0;  // the consumer's: files handed out so far
  bool failed_ = false;
  std::mutex mu_;
  std::condition_variable_any cv_;  // a chunk was queued or taken
  std::deque<Chunk> queue_;
  std::vector<Buffer> free_;  // buffers the packer is done with, used again
  std::jthread thread_;       // last: starts once everything above exists
};

}  // namespace lumio::pack
