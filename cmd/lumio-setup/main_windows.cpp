// Windows entry point of lumio-setup.exe (installer, uninstaller and silent updater).
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/utf.h"
#include "cmd/lumio-setup/entry.h"
#include "cmd/lumio-setup/silent.h"
#include "cmd/lumio-setup/wizard.h"
#include "internal/installer/platform_windows.h"
#include "internal/media/hevc.h"
#include "internal/wv2/wv2.h"
#include "locales/catalog_gen.h"
#include "weft/webview.h"

namespace {

void WriteStderr(std::string_view text) {
  // A GUI program usually has no console; when the caller redirected standard
  // error (a script, CI) the handle is valid and the bytes go there as UTF-8.
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything can load a DLL: only System32, never the folder the setup
  // was downloaded to (which may hold a planted version.dll and the like).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  lumio::locales::Init();

  std::string exe = base::ExecutablePath().value_or("");
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.push_back(base::WideToUtf8(__wargv[i]));

  lumio::setup::EntryHooks hooks;
  hooks.writeStderr = WriteStderr;
  lumio::installer::ComponentProviders components;
  components.hasWebView2Runtime = [] { return lumio::wv2::HasRuntime(); };
  components.installWebView2Silent = [](const base::Context& ctx,
                                        const lumio::installer::DetailFn& detail) {
    return lumio::wv2::InstallRuntimeSilent(ctx, detail);
  };
  lumio::media::HEVCProvider hevc = lumio::media::NewHEVCProvider();
  components.hasHEVCDecoder = hevc.hasDecoder;
  components.installHEVC = hevc.install;
  auto platform = lumio::installer::NewWindowsPlatform(std::move(components));
  hooks.runSilent = [&platform](const lumio::setup::CLIArgs& a,
                                const lumio::installer::Bundle* bundle) {
    return lumio::setup::runSilent(a.silent, a.uninstall, a.launch, a.dir, a.modes, bundle,
                                   *platform);
  };
  hooks.runWizard = [&platform](const lumio::setup::CLIArgs& a,
                                const lumio::installer::Bundle* bundle) {
    // With the framework running, its own runtime check answers first.
    lumio::wv2::SetWebViewAvailableQuery(weft::WebViewAvailable);
    auto st = lumio::setup::runWizard(a, bundle, *platform);
    if (!st) {
      WriteStderr(st.error().Message() + "\n");
      return 1;
    }
    return 0;
  };
  return lumio::setup::RunEntry(exe, args, hooks);
}
