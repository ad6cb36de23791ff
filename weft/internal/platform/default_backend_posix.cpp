// There is no native window system backend outside Windows: the framework's
// logic runs natively only against test backends. This one keeps the
// application object constructible and fails cleanly if someone runs it.
#include <thread>

#include "weft/internal/platform/backend.h"

namespace weft::platform {
namespace {

class noTheme : public ThemeService {
 public:
  bool IsDark() override { return false; }
  weft::Preferences Preferences() override { return {}; }
  void SetSource(std::string_view) override {}
  std::string UIFont() override { return {}; }
  FontRendering GetFontRendering() override { return {}; }
};

class noDialogs : public DialogService {
 public:
  void ShowOpenDialog(Window*, const OpenDialogOptions&, OpenDialogCallback done) override {
    done({}, base::Error::New("weft: no dialogs on this platform"));
  }
};

class headlessBackend : public Backend {
 public:
  std::string_view Name() const override { return "headless"; }
  base::Status Init(AppHandler*, const InitOptions&) override {
    return base::Fail("weft: no window system backend on this platform");
  }
  base::Status Run() override {
    return base::Fail("weft: no window system backend on this platform");
  }
  void Quit() override {}
  bool IsMainThread() override { return std::this_thread::get_id() == main_; }
  void Signal() override {}
  void Step() override {}
  void Wake() override {}
  void Post(std::function<void()>) override {}
  ThemeService& Theme() override { return theme_; }
  DialogService& Dialogs() override { return dialogs_; }
  ClipboardService* Clipboard() override { return nullptr; }
  bool WebViewAvailable() override { return false; }
  void SetPlatformTexts(const PlatformTexts&) override {}
  std::vector<std::string> PreferredLanguages() override { return {}; }
  RegionSettings Region() override { return {}; }
  base::Result<std::unique_ptr<Window>> NewWindow(const WindowOptions&, WindowHandler*) override {
    return base::Fail("weft: no window system backend on this platform");
  }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  noTheme theme_;
  noDialogs dialogs_;
};

}  // namespace

std::unique_ptr<Backend> NewDefaultBackend() { return std::make_unique<headlessBackend>(); }

}  // namespace weft::platform
