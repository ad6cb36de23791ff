// A deterministic backend for tests of the application and window logic. It
// simulates a platform message queue the way the Win32 backend uses its
// application window: Signal posts one coalesced dispatch message, Run and
// Step pump the queue, Quit posts a quit message that Step hands back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "weft/internal/platform/backend.h"

namespace weft::platform {

class TestBackend;

class TestSurface : public Surface, public FirstFrameSurface, public PacedSurface {
 public:
  SurfaceSize Size() override { return size; }
  void RequestFrame() override { ++frameRequests; }
  void PresentPixels(std::span<const uint8_t>, int, int w, int h) override {
    ++presents;
    lastW = w;
    lastH = h;
  }
  void SetCursor(int c) override { cursor = c; }
  void SetTextInput(const TextInputState& s) override { textInput = s; }
  NativeSurface Native() override { return {}; }
  void FirstFrame() override { firstFrame = true; }
  void FrameNow() override { ++framesNow; }

  SurfaceSize size{560, 648, 1};
  int frameRequests = 0, presents = 0, framesNow = 0, lastW = 0, lastH = 0, cursor = 0;
  bool firstFrame = false;
  TextInputState textInput;
};

class TestWindow : public Window {
 public:
  TestWindow(TestBackend* backend, const WindowOptions& o, WindowHandler* h);
  ~TestWindow() override;

  Surface* GetSurface() override { return surface.get(); }
  void Show() override {
    visible = true;
    minimized = false;
    ++shows;
  }
  void ShowInactive() override { visible = true; }
  void Minimize() override { minimized = true; }
  void Maximize() override { maximized = true; }
  void Unmaximize() override { maximized = false; }
  bool IsVisible() override { return visible && !minimized; }
  bool IsMinimized() override { return minimized; }
  bool IsMaximized() override { return maximized; }
  bool IsFullScreen() override { return fullScreen; }
  void SetFullScreen(bool on) override { fullScreen = on; }
  void SetTitle(const std::string& t) override { options.Title = t; }
  int CornerRadius() override { return 0; }
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    background = Rgba{r, g, b, a};
    ++backgroundSets;
  }
  void SetIgnoreMouseEvents(bool ignore) override { ignoreMouse = ignore; }
  void StartDrag() override { ++drags; }
  void TitleBarDoubleClicked() override {}
  TitleBar GetTitleBar() override;
  bool IsActive() override { return active; }
  void Close() override;
  void* Native() override { return this; }

  // The user clicks the system close button (WM_CLOSE).
  void UserClose();
  // Delivers a surface event as the platform would.
  bool Deliver(SurfaceEvent ev) { return handler->SurfaceEvent(ev); }

  TestBackend* backend;
  WindowOptions options;
  WindowHandler* handler;
  std::unique_ptr<TestSurface> surface;
  bool visible = false, minimized = false, maximized = false, fullScreen = false,
       ignoreMouse = false, active = false, closed = false;
  int shows = 0, backgroundSets = 0, drags = 0;
  std::optional<Rgba> background;
};

class TestBackend : public Backend {
 public:
  TestBackend();

  std::string_view Name() const override { return "test"; }
  base::Status Init(AppHandler* handler, const InitOptions& options) override;
  base::Status Run() override;
  void Quit() override;
  bool IsMainThread() override { return std::this_thread::get_id() == main_; }
  void Signal() override;
  void Step() override;
  void Wake() override;
  void Post(std::function<void()> fn) override;
  ThemeService& Theme() override { return theme_; }
  DialogService& Dialogs() override { return dialogs_; }
  ClipboardService* Clipboard() override { return &clipboard_; }
  bool WebViewAvailable() override { return webView; }
  void SetPlatformTexts(const PlatformTexts& t) override { texts = t; }
  std::vector<std::string> PreferredLanguages() override { return languages; }
  RegionSettings Region() override { return region; }
  void Exiting() override;
  base::Status OpenURL(const std::string& url) override;
  base::Result<std::unique_ptr<Window>> NewWindow(const WindowOptions& options,
                                                  WindowHandler* handler) override;

  // --- Simulation ---
  // Queue a platform notification as the OS would (any thread).
  void SimulateThemeChange();
  void SimulateSessionEnd();
  void SimulateLocaleChange();
  // Runs fn on the main thread as an ordinary platform message.
  void SendToMain(std::function<void()> fn);
  // Ends Run even while Quit is ignored.
  void EndLoop();

  // --- Settings ---
  base::Error initError;
  std::chrono::milliseconds stepTimeout{500};
  std::atomic<bool> dark{false};
  weft::Preferences preferences;
  std::string source = "system";
  bool webView = false;
  // Quit does nothing, like a loop that hangs (the forced stop must end it).
  bool ignoreQuit = false;
  PlatformTexts texts;
  std::vector<std::string> languages = {"en-US"};
  RegionSettings region{"en-US", 0, 12};
  // Answers ShowOpenDialog on the main thread; by default the dialog is
  // cancelled from a later message, like a user closing a modal dialog.
  std::function<void(Window* owner, const OpenDialogOptions&, OpenDialogCallback)> dialog;

  // The outcome of OpenURL (success unless set).
  base::Error openURLError;

  // --- Observations ---
  std::vector<std::string> openedURLs;  // guarded by openedMu
  std::mutex openedMu;
  std::atomic<bool> openedOnMain{false};
  std::atomic<int> dispatchMessages{0};  // dispatch messages handled
  std::atomic<int> maxOutstanding{0};    // most dispatch messages queued at once
  std::atomic<int> steps{0};
  std::atomic<int> quits{0};
  bool initialized = false, exiting = false;
  std::string initName;
  std::vector<TestWindow*> windows;  // windows not yet deleted by the framework
  int windowsMade = 0, windowsClosed = 0;
  int clipboardCloses = 0;
  std::vector<std::string> dialogTitles;

 private:
  enum class Kind { kDispatch, kWake, kReady, kQuit, kCall };
  struct Msg {
    Kind kind;
    std::function<void()> fn;
  };

  class theme : public ThemeService {
   public:
    explicit theme(TestBackend* b) : b_(b) {}
    bool IsDark() override;
    weft::Preferences Preferences() override { return b_->preferences; }
    void SetSource(std::string_view s) override { b_->source = std::string(s); }
    std::string UIFont() override { return "Test UI"; }
    FontRendering GetFontRendering() override { return {}; }

   private:
    TestBackend* b_;
  };
  class dialogs : public DialogService {
   public:
    explicit dialogs(TestBackend* b) : b_(b) {}
    void ShowOpenDialog(Window* owner, const OpenDialogOptions& o,
                        OpenDialogCallback done) override;

   private:
    TestBackend* b_;
  };
  class clipboard : public ClipboardService {
   public:
    explicit clipboard(TestBackend* b) : b_(b) {}
    std::string ReadText() override { return text; }
    void WriteText(std::string_view t) override { text = std::string(t); }
    void Close() override { ++b_->clipboardCloses; }
    std::string text;

   private:
    TestBackend* b_;
  };

  void push(Msg m);
  void handle(Msg& m);

  std::thread::id main_;
  AppHandler* handler_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Msg> queue_;
  std::atomic<bool> signaled_{false};
  int outstanding_ = 0;  // dispatch messages in the queue, under mu_
  std::mutex postMu_;
  std::vector<std::function<void()>> posted_;
  theme theme_{this};
  dialogs dialogs_{this};
  clipboard clipboard_{this};
};

}  // namespace weft::platform
