// lumio-pack: makes a Lumio setup file from the setup program and an app folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "internal/installer/bundle.h"
#include "internal/installer/format_bytes.h"
#include "tools/lumio-pack/pack.h"

namespace {

constexpr char kUsage[] =
    "usage: lumio-pack --stub STUB.exe --app-dir DIR --out SETUP.exe [options]\n"
    "       lumio-pack inspect SETUP.exe\n"
    "\n"
    "Appends DIR (as a Zstandard-compressed tar), a metadata record and a trailer to a\n"
    "copy of the setup program STUB.exe, writing SETUP.exe.\n"
    "\n"
    "options:\n"
    "  --version V       version shown in the uninstall entry (default 0.4.0)\n"
    "  --name N          product name (default Lumio)\n"
    "  --identifier ID   reverse-domain identifier (default dev.tallow.lumio)\n"
    "  --publisher P     publisher (default tallow808)\n"
    "  --exe-name NAME   the application's executable in DIR (default Lumio.exe)\n"
    "  --level L         Zstandard level 1-22 (default 19)\n"
    "  -h, --help        this text\n";

int Usage(const char* error) {
  if (error) std::fprintf(stderr, "lumio-pack: %s\n\n", error);
  std::fputs(kUsage, error ? stderr : stdout);
  return 2;
}

int Inspect(const std::string& path) {
  auto b = lumio::installer::OpenBundle(path);
  if (!b) {
    std::fprintf(stderr, "lumio-pack: %s: %s\n", path.c_str(), b.error().Message().c_str());
    return 1;
  }
  const auto& m = b->Meta;
  std::printf("setup file     %s\n", b->Path.c_str());
  std::printf("stub           %lld bytes (payload offset %lld)\n",
              static_cast<long long>(b->StubSize), static_cast<long long>(b->PayloadOffset));
  std::printf("payload        %lld bytes (Zstandard tar)\n",
              static_cast<long long>(b->PayloadSize));
  std::printf("name           %s\n", m.Name.c_str());
  std::printf("identifier     %s\n", m.Identifier.c_str());
  std::printf("version        %s\n", m.Version.c_str());
  std::printf("arch           %s\n", m.Arch.c_str());
  std::printf("exeName        %s\n", m.ExeName.c_str());
  std::printf("publisher      %s\n", m.Publisher.c_str());
  std::printf("fileCount      %lld\n", static_cast<long long>(m.FileCount));
  std::printf(
      "installedSize  %lld (%s)\n", static_cast<long long>(m.InstalledSize),
      lumio::installer::FormatBytes(static_cast<uint64_t>(std::max<int64_t>(0, m.InstalledSize)))
          .c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "inspect") {
    if (argc != 3) return Usage("inspect takes one setup file");
    return Inspect(argv[2]);
  }
  lumio::pack::PackOptions o;
  o.meta = {"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 0, 0};
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      Usage(nullptr);
      return 0;
    }
    if (i + 1 >= argc) return Usage(("missing value after " + std::string(a)).c_str());
    std::string v = argv[++i];
    if (a == "--stub") {
      o.stub = v;
    } else if (a == "--app-dir") {
      o.appDir = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--version") {
      o.meta.Version = v;
    } else if (a == "--name") {
      o.meta.Name = v;
    } else if (a == "--identifier") {
      o.meta.Identifier = v;
    } else if (a == "--publisher") {
      o.meta.Publisher = v;
    } else if (a == "--exe-name") {
      o.meta.ExeName = v;
    } else if (a == "--level") {
      char* end = nullptr;
      long level = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || level < 1 || level > 22) {
        return Usage("--level must be a number from 1 to 22");
      }
      o.level = static_cast<int>(level);
    } else {
      return Usage(("unknown option " + std::string(a)).c_str());
    }
  }
  if (o.stub.empty() || o.appDir.empty() || o.out.empty()) {
    return Usage("--stub, --app-dir and --out are required");
  }
  int last_pct = -1;
  o.progress = [&](uint64_t done, uint64_t total) {
    int pct = total ? static_cast<int>(done * 100 / total) : 100;
    if (pct / 10 != last_pct / 10) {
      std::fprintf(stderr, "\rpacking %3d%%", pct);
      last_pct = pct;
    }
  };
  auto r = lumio::pack::Pack(o);
  if (last_pct >= 0) std::fputc('\n', stderr);
  if (!r) {
    std::fprintf(stderr, "lumio-pack: %s\n", r.error().Message().c_str());
    return 1;
  }
  std::printf(
      "wrote %s: %lld files, %s installed, payload %lld bytes\n", o.out.c_str(),
      static_cast<long long>(r->bundle.Meta.FileCount),
      lumio::installer::FormatBytes(static_cast<uint64_t>(r->bundle.Meta.InstalledSize)).c_str(),
      static_cast<long long>(r->bundle.PayloadSize));
  return 0;
}
