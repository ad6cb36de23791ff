/*
 * Reads files in 1 MiB chunks and hands each chunk to a sink callback. ReadChunks does this on the
 * caller's thread. Prefetcher runs a jthread that reads its file list in order into a bounded
 * queue, and each Next call on the consumer thread drains one file's chunks. Every file ends with
 * an end chunk, which carries the error if reading failed. After a failure the reader thread quits
 * and later Next calls are refused.
 */
#include "tools/lumio-pack/file_reader.h"

#include "base/file.h"

namespace lumio::pack {

base::Status ReadChunks(const std::string& path, uint64_t limit, const ChunkSink& sink) {
  auto f = base::File::Open(path, base::OpenMode::kRead);
  if (!f) return base::Fail(f.error());
  std::vector<char> buf(1 << 20);
  uint64_t done = 0;
  for (;;) {
    auto n = f->Read(buf.data(), buf.size());
    if (!n) return base::Fail(base::Wrap(path + ": ", n.error()));
    if (*n == 0) break;
    done += *n;
    // The limit is the size listed beforehand, so bytes beyond it mean the file changed under the
    // packer. For example, with a limit of 4, a first read of 18 bytes fails here.
    if (done > limit) return base::Fail(path + ": file grew while it was being packed");
    if (auto st = sink(std::string_view(buf.data(), *n)); !st) return st;
  }
  return {};
}

Prefetcher::Prefetcher(std::vector<File> files, size_t max_chunks)
    : files_(std::move(files)),
      max_chunks_(max_chunks),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

Prefetcher::~Prefetcher() {
  thread_.request_stop();  // wakes a Push waiting for room
  thread_.join();
}

namespace {
constexpr size_t kChunkSize = 1 << 20;
}  // namespace

bool Prefetcher::Push(Chunk c, const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  // The stop-token overload of wait returns false when stop is requested before there is room, so
  // the destructor can release a reader blocked on a full queue.
  if (!cv_.wait(lock, stop, [&] { return queue_.size() < max_chunks_; })) return false;
  queue_.push_back(std::move(c));
  lock.unlock();
  cv_.notify_all();
  return true;
}

Prefetcher::Buffer Prefetcher::TakeBuffer() {
  {
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      Buffer b = std::move(free_.back());
      free_.pop_back();
      return b;
    }
  }
  // Fresh memory costs page faults on every chunk; buffers are reused instead.
  return std::make_unique_for_overwrite<char[]>(kChunkSize);
}

base::Status Prefetcher::ReadFile(const File& f, const std::stop_token& stop) {
  auto file = base::File::Open(f.path, base::OpenMode::kRead);
  if (!file) return base::Fail(file.error());
  uint64_t done = 0;
  for (;;) {
    Chunk c{TakeBuffer()};
    auto n = file->Read(c.data.get(), kChunkSize);
    if (!n) return base::Fail(base::Wrap(f.path + ": ", n.error()));
    if (*n == 0) return {};
    done += *n;
    if (done > f.size) return base::Fail(f.path + ": file grew while it was being packed");
    c.size = *n;
    // A refused push means stop was requested. Returning success lets Run see the stop and quit
    // without queuing an end chunk.
    if (!Push(std::move(c), stop)) return {};
  }
}

void Prefetcher::Run(std::stop_token stop) {
  for (const auto& f : files_) {
    auto st = ReadFile(f, stop);
    if (stop.stop_requested()) return;
    Chunk last;
    last.end = true;
    if (!st) last.error = st.error();
    if (!Push(std::move(last), stop) || !st) return;
  }
}

base::Status Prefetcher::Next(const ChunkSink& sink) {
  if (next_++ >= files_.size()) base::Panic("Prefetcher::Next called past the last file");
  if (failed_) return base::Fail("reading stopped after an earlier failure");
  for (;;) {
    Chunk c;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !queue_.empty(); });
      c = std::move(queue_.front());
      queue_.pop_front();
    }
    cv_.notify_all();
    // An error chunk is also flagged as end, so the error is checked first and cannot pass for a
    // clean end.
    if (!c.error.IsNull()) {
      failed_ = true;
      return base::Fail(c.error);
    }
    if (c.end) return {};
    base::Status st = sink(std::string_view(c.data.get(), c.size));
    {
      std::lock_guard lock(mu_);
      free_.push_back(std::move(c.data));
    }
    if (!st) {
      failed_ = true;  // the rest of this file's chunks are still queued
      return st;
    }
  }
}

}  // namespace lumio::pack
