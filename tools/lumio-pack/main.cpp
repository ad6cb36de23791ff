// lumio-pack: makes a Lumio setup file from the setup program and an app folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/installer/format_bytes.h"
#include "tools/lumio-pack/inspect.h"
#include "tools/lumio-pack/pack.h"
#include "tools/lumio-pack/progress_line.h"

namespace {

// The usage text, printed to stdout for --help and to stderr after a command-line error.
constexpr char kUsage[] =
    "usage: lumio-pack --stub STUB.exe --app-dir DIR --out SETUP.exe [options]\n"
    "       lumio-pack inspect [--json] SETUP.exe\n"
    "\n"
    "Appends DIR (as a Zstandard-compressed tar), a metadata record and a trailer to a\n"
    "copy of the setup program STUB.exe, writing SETUP.exe. A signed STUB.exe keeps its\n"
    "signature for the uninstaller; sign SETUP.exe afterwards (see the README).\n"
    "inspect shows what a setup file holds and who signed it and its stub.\n"
    "\n"
    "options:\n"
    "  --version V       version shown in the uninstall entry (default 0.4.0)\n"
    "  --name N          product name (default Lumio)\n"
    "  --identifier ID   reverse-domain identifier (default dev.tallow.lumio)\n"
    "  --publisher P     publisher (default tallow808)\n"
    "  --exe-name NAME   the application's executable in DIR (default Lumio.exe)\n"
    "  --level L         Zstandard level 1-22 (default 19)\n"
    "  -q, --quiet       no progress line and no summary (errors are still shown)\n"
    "  -h, --help        this text\n";

int Usage(const char* error) {
  if (error) std::fprintf(stderr, "lumio-pack: %s\n\n", error);
  std::fputs(kUsage, error ? stderr : stdout);
  // Exit status 2 marks a usage error; the help path in main returns 0 on its own.
  return 2;
}

int Inspect(const std::string& path, bool json) {
  auto i = lumio::pack::Inspect(path);
  if (!i) {
    std::fprintf(stderr, "lumio-pack: %s: %s\n", path.c_str(), i.error().Message().c_str());
    return 1;
  }
  std::fputs((json ? InspectionJson(*i) : InspectionText(*i)).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // inspect is recognised only as the first argument.
  if (argc >= 2 && std::string_view(argv[1]) == "inspect") {
    bool json = false;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
      std::string_view a = argv[i];
      if (a == "--json") {
        json = true;
      } else if (a.starts_with("-")) {
        return Usage(("unknown option " + std::string(a)).c_str());
      } else {
        files.emplace_back(a);
      }
    }
    // Exactly one file is required, so both none and two give the usage error.
    if (files.size() != 1) return Usage("inspect takes [--json] and one setup file");
    return Inspect(files[0], json);
  }
  lumio::pack::PackOptions o;
  // Default metadata. The file count and installed size are recomputed by Pack, and the
  // architecture has no option to change it.
  o.meta = {"Lumio", "dev.tallow.lumio", "0.4.0", "amd64", "Lumio.exe", "tallow808", 0, 0};
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      Usage(nullptr);
      return 0;
    }
    if (a == "-q" || a == "--quiet") {
      quiet = true;
      continue;
    }
    // Every option other than help and quiet takes the next argument as its value, even one
    // starting with a dash. So --name --out sets the name to --out.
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
      // strtol stops at the first non-digit, so the end check rejects a value like 19x. An empty
      // string and numbers outside 1 to 22 are also rejected.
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
  // The progress line is for people watching a terminal, not for logs.
  std::optional<lumio::pack::ProgressLine> line;
  // The progress line appears only when stderr is a terminal and --quiet was not given. Otherwise
  // o.progress stays empty.
  if (!quiet && ::isatty(STDERR_FILENO)) {
    line.emplace(stderr);
    // The callback uses line by reference; line lives until main returns, so it outlives Pack.
    o.progress = [&](const lumio::pack::PackProgress& p) { line->Update(p); };
  }
  auto r = lumio::pack::Pack(o);
  // The progress line is finished before any error or summary is printed.
  if (line) line->Finish();
  if (!r) {
    std::fprintf(stderr, "lumio-pack: %s\n", r.error().Message().c_str());
    return 1;
  }
  // With --quiet a successful run prints nothing; failures were already reported above.
  if (quiet) return 0;
  std::printf(
      "wrote %s: %lld files, %s installed, payload %lld bytes\n", o.out.c_str(),
      static_cast<long long>(r->bundle.Meta.FileCount),
      lumio::installer::FormatBytes(static_cast<uint64_t>(r->bundle.Meta.InstalledSize)).c_str(),
      static_cast<long long>(r->bundle.PayloadSize));
  return 0;
}
