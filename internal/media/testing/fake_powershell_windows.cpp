// Test stand-in for the system's powershell.exe. It decodes the script from
// -EncodedCommand (UTF-16LE in Base64) and records, in the folder named by
// LUMIO_FAKE_PS_DIR, what it was given: the command line and the package
// path's content in calls.txt, the script in <kind>.script and its process
// ID in <kind>.pid, where <kind> is "check", "sideload" or "store" by what
// the script does. It then prints <kind>.out verbatim, sleeps <kind>.sleep
// milliseconds and exits with <kind>.exit (0 when absent). Without the
// variable it behaves like Wine's own stub: no output, exit code 0.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/media/base64.h"

namespace {

std::string decodeScript(const std::string& b64) {
  auto bytes = lumio::media::base64Decode(b64);
  if (!bytes || bytes->size() % 2 != 0) return "<undecodable>";
  std::u16string u16;
  for (size_t i = 0; i < bytes->size(); i += 2) {
    u16 += static_cast<char16_t>(static_cast<uint8_t>((*bytes)[i]) |
                                 static_cast<uint8_t>((*bytes)[i + 1]) << 8);
  }
  return base::Utf16ToUtf8(u16);
}

int readInt(const std::string& path, int fallback) {
  auto s = base::ReadFile(path);
  return s ? std::stoi(*s) : fallback;
}

}  // namespace

int wmain() {
  const std::string dir = base::Getenv("LUMIO_FAKE_PS_DIR");
  if (dir.empty()) return 0;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string script = "<no -EncodedCommand>";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) == L"-EncodedCommand") {
      script = decodeScript(base::WideToUtf8(argv[i + 1]));
    }
  }
  std::string kind = "other";
  if (script.find("AppInstallManager") != std::string::npos) {
    kind = "store";
  } else if (script.find("Add-AppxPackage") != std::string::npos) {
    kind = "sideload";
  } else if (script.find("Get-AppxPackage") != std::string::npos) {
    kind = "check";
  }
  auto at = [&](const std::string& name) { return base::path::Join(dir, name); };

  std::string record = "kind=" + kind + "\ncmdline=" + base::WideToUtf8(GetCommandLineW()) + "\n";
  const std::string pkg = base::Getenv("LUMIO_HEVC_PATH");
  if (!pkg.empty()) {
    record += "LUMIO_HEVC_PATH=" + pkg + "\npackage=" + base::ReadFile(pkg).value_or("<missing>");
  }
  std::string previous = base::ReadFile(at("calls.txt")).value_or("");
  (void)base::WriteFile(at("calls.txt"), previous + record + "--\n");
  (void)base::WriteFile(at(kind + ".script"), script);
  (void)base::WriteFile(at(kind + ".pid"), std::to_string(GetCurrentProcessId()));

  if (auto out = base::ReadFile(at(kind + ".out"))) {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(h, out->data(), static_cast<DWORD>(out->size()), &written, nullptr);
  }
  Sleep(static_cast<DWORD>(readInt(at(kind + ".sleep"), 0)));
  return readInt(at(kind + ".exit"), 0);
}
