// Install throughput: a silent-mode installation of a generated setup file
// into a temporary directory, timed beside the same payload unpacked by
// `zstd -dc | tar -x`, plus the installer's peak resident memory, which must
// not grow with the payload. Each installation runs in a child process so its
// peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "bench/bench_results.h"
#include "cmd/lumio-setup/silent.h"
#include "internal/installer/bundle.h"
#include "internal/installer/fake_platform.h"
#include "internal/installer/testing/payload_builder.h"

namespace {

namespace inst = lumio::installer;
namespace testing = lumio::installer::testing;

struct Run {
  double seconds = 0;
  double peak_rss_mb = 0;
};

// Runs argv and waits; wall time and the child's peak RSS.
Run Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "install_bench: %s failed\n", args[0].c_str());
    std::exit(1);
  }
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_rss_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  return r;
}

// Deterministic content: runs of text (compresses well) and of noise (does
// not), like a real application's mix of resources and machine code.
class Content {
 public:
  explicit Content(uint64_t seed) : s_(seed | 1) {}
  std::string Block(size_t n) {
    std::string out;
    out.reserve(n);
    static const char* kWords[] = {"lumio ",  "video ",  "stream ", "player ", "frame ",
                                   "decode ", "render ", "window ", "layout ", "text "};
    if (next() % 2) {
      while (out.size() < n) out += kWords[next() % 10];
      out.resize(n);
    } else {
      while (out.size() < n) {
        uint64_t v = next();
        out.append(reinterpret_cast<const char*>(&v), std::min<size_t>(8, n - out.size()));
      }
    }
    return out;
  }

 private:
  uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  uint64_t s_;
};

struct Payload {
  std::string bundle;
  std::string compressed;
  int64_t bytes = 0;
};

Payload Generate(const std::string& dir, const std::vector<int64_t>& sizes) {
  Payload p;
  p.compressed = base::path::Join(dir, "payload.tar.zst");
  p.bundle = base::path::Join(dir, "setup.exe");
  auto zw = testing::ZstdFileWriter::Create(p.compressed, 3);
  if (!zw) base::Panic(zw.error().Message());
  testing::TarWriter tw([&](std::string_view s) { (*zw)->Write(s); });
  Content content(42);
  inst::Metadata meta = testing::MetadataFor({});
  for (size_t i = 0; i < sizes.size(); ++i) {
    testing::TarEntry e{.name = (i % 3 ? "res/part" : "bin/file") + std::to_string(i) + ".dat"};
    tw.BeginEntry(e, sizes[i]);
    for (int64_t left = sizes[i]; left > 0;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, 256 * 1024));
      tw.WriteData(content.Block(n));
      left -= static_cast<int64_t>(n);
    }
    tw.EndEntry();
    meta.FileCount++;
    meta.InstalledSize += sizes[i];
  }
  tw.Finish();
  if (auto n = (*zw)->Close(); !n) base::Panic(n.error().Message());
  if (auto st = testing::WriteBundleFileFrom(p.bundle, "MZ bench stub", p.compressed, meta); !st) {
    base::Panic(st.error().Message());
  }
  p.bytes = meta.InstalledSize;
  return p;
}

void Record(const char* name, double value, const char* unit) {
  std::printf("%-26s %10.3f %s\n", name, value, unit);
  bench::AppendResult(name, value, unit);
}

// Best of `rounds` for each side, alternating so both see the same cache state.
struct Comparison {
  double ours_mbps = 0, base_mbps = 0, peak_rss_mb = 0;
};

Comparison Compare(const std::string& self, const std::string& dir, const Payload& p, int rounds) {
  const std::string dest = base::path::Join(dir, "dest");
  const double mb = static_cast<double>(p.bytes) / (1024.0 * 1024.0);
  double ours = 1e9, base = 1e9, rss = 0;
  for (int i = 0; i < rounds; ++i) {
    (void)base::RemoveAll(dest);
    (void)base::MkdirAll(dest);
    Run b = Spawn({"sh", "-c", "zstd -dcq '" + p.compressed + "' | tar -x -C '" + dest + "'"});
    base = std::min(base, b.seconds);
    (void)base::RemoveAll(dest);
    Run o = Spawn({self, "--install", p.bundle, dest});
    ours = std::min(ours, o.seconds);
    rss = std::max(rss, o.peak_rss_mb);
  }
  (void)base::RemoveAll(dest);
  return {mb / ours, mb / base, rss};
}

// The child: one silent installation, with no message box, log or settings.
int InstallChild(const std::string& bundle_path, const std::string& dest) {
  lumio::setup::silentErrorNotifier = nullptr;
  lumio::setup::silentErrorLogDirFunc = nullptr;
  auto bundle = inst::OpenBundle(bundle_path);
  if (!bundle) return std::fprintf(stderr, "%s\n", bundle.error().Message().c_str()), 1;
  testing::FakePlatform platform;
  platform.shortcutsWriteFiles = false;
  platform.freeDiskSpace = uint64_t{1} << 50;
  auto st = lumio::setup::runSilent(true, false, false, dest, {"netease"}, &*bundle, platform);
  if (!st) return std::fprintf(stderr, "%s\n", st.error().Message().c_str()), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--install") return InstallChild(argv[2], argv[3]);
  auto exe = base::ExecutablePath();
  if (!exe) return std::fprintf(stderr, "install_bench: %s\n", exe.error().Message().c_str()), 1;
  // Settings go nowhere: the child must not touch this user's configuration.
  setenv("APPDATA", "", 1);
  unsetenv("XDG_CONFIG_HOME");

  auto tmp = base::MkdirTemp(base::TempDir(), "lumio-install-bench-*");
  if (!tmp) return std::fprintf(stderr, "install_bench: %s\n", tmp.error().Message().c_str()), 1;

  // About 25 MB: a few large files among many small ones.
  std::vector<int64_t> mixed;
  for (int i = 0; i < 4; ++i) mixed.push_back(4'000'000 + i * 500'000);
  for (int i = 0; i < 120; ++i) mixed.push_back(20'000 + (i * 7919) % 60'000);
  Payload small = Generate(*tmp, mixed);
  Comparison c25 = Compare(*exe, *tmp, small, 5);
  std::printf("25 MB: ours %.1f MB/s, zstd|tar %.1f MB/s, peak RSS %.1f MB\n", c25.ours_mbps,
              c25.base_mbps, c25.peak_rss_mb);
  Record("install_25mb_ratio", c25.ours_mbps / c25.base_mbps, "x");
  (void)base::RemoveAll(*tmp);
  (void)base::MkdirAll(*tmp);

  // About 1 GB of larger files.
  Payload large = Generate(*tmp, std::vector<int64_t>(16, 64 * 1024 * 1024));
  Comparison c1g = Compare(*exe, *tmp, large, 2);
  std::printf("1 GB: ours %.1f MB/s, zstd|tar %.1f MB/s, peak RSS %.1f MB\n", c1g.ours_mbps,
              c1g.base_mbps, c1g.peak_rss_mb);
  Record("install_1gb_ratio", c1g.ours_mbps / c1g.base_mbps, "x");
  Record("install_1gb_peak_rss_mb", c1g.peak_rss_mb, "MB");
  (void)base::RemoveAll(*tmp);
  return 0;
}
