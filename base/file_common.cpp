// Platform-independent file helpers built on the per-platform primitives.
#include <atomic>
#include <chrono>
#include <random>

#include "base/file.h"
#include "base/path.h"

namespace base {

// Loops because ReadAt may return fewer bytes than asked; each step advances buffer and offset
// together, and a zero-byte read before n reaches 0 means the file is shorter than offset + n.
Status File::ReadFullAt(void* buf, size_t n, int64_t offset) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    auto got = ReadAt(p, n, offset);
    if (!got) return Fail(got.error());
    if (*got == 0) return Fail("unexpected end of file");
    p += *got;
    n -= *got;
    offset += static_cast<int64_t>(*got);
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  auto f = File::Open(path, OpenMode::kRead);
  if (!f) return Fail(f.error());
  std::string out;
  // Size is only a capacity hint: a failed or zero Size is ignored and the read loop still runs to
  // end of file.
  if (auto size = f->Size(); size && *size > 0) out.reserve(static_cast<size_t>(*size));
  char buf[65536];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

Status WriteFile(const std::string& path, std::string_view data, uint32_t perm) {
  auto f = File::Open(path, OpenMode::kWriteTruncate, perm);
  if (!f) return Fail(f.error());
  auto w = f->Write(data);
  // Close runs even after a failed write so the handle is released; the write error takes
  // precedence over the close error.
  auto c = f->Close();
  if (!w) return w;
  return c;
}

Status WriteFileAtomic(const std::string& path, std::string_view data, uint32_t perm) {
  // For "/d/settings.json" the temporary is "/d/.settings.json.<10 random chars>.tmp", in the
  // target's own directory, created with mode 0600.
  auto tmp = CreateTemp(path::Dir(path), "." + path::Base(path) + ".*.tmp");
  if (!tmp) return Fail(tmp.error());
  Status st = tmp->file.Write(data);
  if (st) st = tmp->file.Sync();
  Status closed = tmp->file.Close();
  // Keeps the first failure: a close error is reported only when write and sync both succeeded.
  if (st && !closed) st = closed;
  if (st) {
    (void)Chmod(tmp->path, perm);
    st = Rename(tmp->path, path);
  }
  if (!st) (void)Remove(tmp->path);
  return st;
}

std::string RandomName(size_t n) {
  static std::atomic<uint64_t> counter{0};
  // One generator per thread, seeded from random_device, the clock and a shared counter that
  // differs for each thread's seeding.
  thread_local std::mt19937_64 rng(
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull));
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out(n, '0');
  for (char& c : out) c = kAlphabet[rng() % 36];
  return out;
}

namespace {
std::string FillPattern(std::string_view pattern) {
  std::string name(pattern);
  std::string rnd = RandomName(10);
  // Only the last "*" is replaced, so "x-*.tmp" becomes "x-<10 chars>.tmp"; a pattern without "*"
  // gets the random part appended.
  if (auto star = name.rfind('*'); star != std::string::npos) {
    name.replace(star, 1, rnd);
  } else {
    name += rnd;
  }
  return name;
}
}  // namespace

Result<TempFile> CreateTemp(const std::string& dir, std::string_view pattern) {
  // Retries up to 100 names, but only when the exclusive open reports that the name exists; any
  // other error is returned at once. An empty dir means TempDir().
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = path::Join(dir.empty() ? TempDir() : dir, FillPattern(pattern));
    auto f = File::Open(p, OpenMode::kWriteExclusive, 0600);
    if (f) return TempFile{std::move(*f), std::move(p)};
    if (!IsExist(f.error())) return Fail(f.error());
  }
  return Fail("createtemp: too many collisions");
}

Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern) {
  // Same collision loop as CreateTemp, using Mkdir with mode 0700.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = path::Join(dir.empty() ? TempDir() : dir, FillPattern(pattern));
    auto st = Mkdir(p, 0700);
    if (st) return p;
    if (!IsExist(st.error())) return Fail(st.error());
  }
  return Fail("mkdirtemp: too many collisions");
}

}  // namespace base
