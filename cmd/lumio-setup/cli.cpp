/*
 * Turns the executable path and argument list into a CLIArgs: the file name sets the starting
 * uninstall flag, then each argument is trimmed, lowered and matched against every accepted
 * spelling of a switch. A later dir or modes argument replaces an earlier one, and arguments that
 * match nothing are skipped. Values are cut from the trimmed original, not from the lowered copy,
 * so a directory keeps its case.
 */
#include "cmd/lumio-setup/cli.h"

#include "base/utf.h"
#include "internal/installer/features.h"

namespace lumio::setup {

namespace {

// Values are trimmed, then stripped of every leading and trailing double quote
// (a path typed as "/d="C:\My Apps"" keeps the spaces inside the quotes).
std::string Value(std::string_view v) {
  v = base::TrimSpace(v);
  while (!v.empty() && v.front() == '"') v.remove_prefix(1);
  while (!v.empty() && v.back() == '"') v.remove_suffix(1);
  return std::string(v);
}

// Backslashes become slashes so the base name starts after the last separator of either kind:
// "C:\x\Uninstall.exe" gives "uninstall.exe", which matches, while "lumio-uninstall.exe" does not
// begin with "uninstall".
bool IsUninstallerName(std::string_view exe_path) {
  std::string p(exe_path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::string base =
      base::AsciiLower(p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1));
  return base.starts_with("uninstall");
}

}  // namespace

CLIArgs parseCLIArgs(std::string_view exe_path, std::span<const std::string> args) {
  CLIArgs out;
  out.uninstall = IsUninstallerName(exe_path);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = base::TrimSpace(args[i]);
    const std::string low = base::AsciiLower(arg);
    // Guards the two-argument forms: "--dir" or "--modes" as the last argument matches no branch
    // and is ignored.
    const bool has_next = i + 1 < args.size();
    if (low == "/s" || low == "-s" || low == "--silent") {
      out.silent = true;
    } else if (low == "--launch" || low == "-launch" || low == "/launch") {
      out.launch = true;
    } else if (low == "--uninstall" || low == "/uninstall" || low == "-uninstall") {
      out.uninstall = true;
    } else if (low.starts_with("/d=")) {
      // The offsets 3, 6, 8 and 7 are the lengths of "/d=", "--dir=", "--modes=" and "/modes=",
      // applied to the trimmed original so "/D=C:\My Apps" keeps its case.
      out.dir = Value(arg.substr(3));
    } else if ((low == "--dir" || low == "-dir") && has_next) {
      // The next argument is the value whatever it looks like, and ++i keeps it from also being
      // read as a switch.
      out.dir = Value(args[++i]);
    } else if (low.starts_with("--dir=")) {
      out.dir = Value(arg.substr(6));
    } else if ((low == "--modes" || low == "-modes") && has_next) {
      out.modes = installer::ParseFeatureList(Value(args[++i]));
    } else if (low.starts_with("--modes=")) {
      out.modes = installer::ParseFeatureList(Value(arg.substr(8)));
    } else if (low.starts_with("/modes=")) {
      out.modes = installer::ParseFeatureList(Value(arg.substr(7)));
    }
  }
  return out;
}

}  // namespace lumio::setup
