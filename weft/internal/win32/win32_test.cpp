// The Win32 backend with real windows (Wine + Xvfb in CI).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "weft/app.h"
#include "weft/dialog.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/app/window_internals.h"
#include "weft/internal/platform/placement.h"
#include "weft/internal/win32/backend_windows.h"
#include "weft/internal/win32/composition.h"
#include "weft/internal/win32/window_windows.h"
#include "weft/system_theme.h"
#include "weft/testing/fixed_window.h"
#include "weft/window.h"

namespace weft::win32 {
namespace {

using Clock = std::chrono::steady_clock;

Win32Window* native(const std::shared_ptr<Window>& w) {
  return static_cast<Win32Window*>(windowInternals::platformWindow(*w));
}

// Pumps the loop on the main thread until `done` or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    appInternals::backend().Step();
  }
  return true;
}

// A content that paints one colour and reports its first frame, or (when
// `draws` is false) never draws at all.
class solidContent : public Content {
 public:
  // `share` of the surface's width is drawn (all of it by default).
  solidContent(bool draws, Rgba c, double share = 1) : draws_(draws), color_(c), share_(share) {}
  void AttachContent(const std::shared_ptr<Conn>& conn) override {
    conn_ = conn;
    conn->Event = [this](platform::SurfaceEvent& e) {
      if (e.Kind == platform::SurfaceEventKind::kFrame) {
        ++frames;
        if (draws_) draw();
      }
      return true;
    };
    conn->Detach = [this] { conn_.reset(); };
    conn->Surface->RequestFrame();
  }
  int frames = 0;
  // Whether the top-level window was visible when the first frame was
  // presented; unset until then.
  std::optional<bool> visibleAtFirstPresent;

 private:
  void draw() {
    if (!conn_) return;
    auto* s = conn_->Surface;
    auto size = s->Size();
    int w = static_cast<int>(size.Width * size.Scale * share_ + 0.5);
    int h = static_cast<int>(size.Height * size.Scale + 0.5);
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = color_.B;
      px[i + 1] = color_.G;
      px[i + 2] = color_.R;
      px[i + 3] = 255;
    }
    s->PresentPixels(px, w * 4, w, h);
    if (!visibleAtFirstPresent) {
      HWND top = GetAncestor(static_cast<Win32Surface*>(s)->Hwnd(), GA_ROOT);
      visibleAtFirstPresent = IsWindowVisible(top) != 0;
    }
    dynamic_cast<platform::FirstFrameSurface*>(s)->FirstFrame();
  }
  bool draws_;
  Rgba color_;
  double share_;
  std::shared_ptr<Conn> conn_;
};

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override { appInternals::ResetForTesting(platform::NewDefaultBackend()); }
  base::Status run(std::function<void()> ready) {
    App.WhenReady(std::move(ready));
    return App.Run();
  }
};

COLORREF pixelAt(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

// The whole screen as 32-bit rows (blue, green, red, unused), saved as a
// BMP next to the test's temporary files for people to look at.
struct screenshot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  COLORREF at(int x, int y) const {
    uint32_t v = px[static_cast<size_t>(y) * w + x];
    return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  }
};

screenshot takeScreenshot(const wchar_t* file) {
  screenshot s;
  s.w = GetSystemMetrics(SM_CXSCREEN);
  s.h = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), s.w, -s.h, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, s.w, s.h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  s.px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + s.w * s.h);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (FILE* f = _wfopen(file, L"wb")) {
    BITMAPFILEHEADER fh{0x4d42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    uint32_t bytes = static_cast<uint32_t>(s.px.size() * 4);
    fh.bfSize = fh.bfOffBits + bytes;
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    fwrite(s.px.data(), 4, s.px.size(), f);
    fclose(f);
  }
  DeleteObject(bmp);
  return s;
}

std::wstring tempFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

int childrenOfClass(HWND parent, const wchar_t* cls) {
  struct count {
    const wchar_t* cls;
    int n = 0;
  } c{cls};
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<count*>(lp);
        wchar_t name[32];
        if (GetClassNameW(h, name, 32) && std::wstring(name) == c->cls) ++c->n;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&c));
  return c.n;
}

TEST_F(Win32Test, SetupPresetIsCentredWithoutSizingOrMaximising) {
  // Run again in a child process at 144 DPI (below) the same checks hold
  // with 840 × 972 pixels.
  wchar_t expect[16] = L"96";
  GetEnvironmentVariableW(L"WEFT_TEST_EXPECT_DPI", expect, 16);
  int dpi = _wtoi(expect);
  ASSERT_TRUE(run([&] {
    auto w = NewWindow(FixedWindowOptions());
    HWND h = native(w)->Hwnd();
    EXPECT_EQ(static_cast<int>(WindowDpi(h)), dpi);
    RECT r;
    GetWindowRect(h, &r);
    HMONITOR m = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{sizeof mi};
    GetMonitorInfoW(m, &mi);
    auto want =
        platform::CenterIn({mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom},
                           platform::DipsToPixels(dpi, 560), platform::DipsToPixels(dpi, 648));
    EXPECT_EQ((platform::PixelRect{r.left, r.top, r.right, r.bottom}), want);
    if (dpi == 144) {
      EXPECT_EQ(r.right - r.left, 840);
      EXPECT_EQ(r.bottom - r.top, 972);
    }
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    wchar_t cls[32];
    GetClassNameW(h, cls, 32);
    EXPECT_STREQ(cls, L"WeftWindow");
    // The hidden title bar: the whole window is client area.
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, r.right - r.left);
    EXPECT_EQ(c.bottom, r.bottom - r.top);
    EXPECT_EQ(w->TitleBar(), platform::TitleBar{});  // buttons hidden
    // No sizing border, so no resize strip (and no caption buttons): nothing
    // but the content covers the top of the window.
    EXPECT_EQ(native(w)->Edge(), nullptr);
    EXPECT_EQ(childrenOfClass(h, L"WeftCaption"), 0);
    App.Quit();
  }));
}

// Runs this program again with `filter` and the variable `env` set to 1;
// answers the exit code (its output joins ours).
DWORD runChild(const wchar_t* filter, const wchar_t* env) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring cmd = std::wstring(L"\"") + exe + L"\" --gtest_filter=" + filter;
  SetEnvironmentVariableW(env, L"1");
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  BOOL ok =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(env, nullptr);
  if (!ok) return 1000;
  DWORD code = 1001;
  WaitForSingleObject(pi.hProcess, 120000);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

TEST_F(Win32Test, HighDpiChildProcess) {
  wchar_t flag[8];
  if (GetEnvironmentVariableW(L"WEFT_TEST_EXPECT_DPI", flag, 8)) GTEST_SKIP() << "in the child";
  const wchar_t* key = L"Control Panel\\Desktop";
  DWORD old = 0, size = sizeof old;
  bool had = RegGetValueW(HKEY_CURRENT_USER, key, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old,
                          &size) == ERROR_SUCCESS;
  DWORD dpi = 144;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &dpi, sizeof dpi),
            ERROR_SUCCESS);
  // The child expects 144 DPI instead of 96.
  SetEnvironmentVariableW(L"WEFT_TEST_EXPECT_DPI", L"144");
  DWORD code =
      runChild(L"Win32Test.SetupPresetIsCentredWithoutSizingOrMaximising", L"WEFT_TEST_CHILD");
  SetEnvironmentVariableW(L"WEFT_TEST_EXPECT_DPI", nullptr);
  if (had) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels", REG_DWORD, &old, sizeof old);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"LogPixels");
  }
  EXPECT_EQ(code, 0u);
}

TEST_F(Win32Test, CloakedUntilTheFirstFrameIsPainted) {
  auto content = std::make_shared<solidContent>(true, Rgba{0x2f, 0x6f, 0xeb, 0xff});
  ASSERT_TRUE(run([&] {
    auto o = FixedWindowOptions();
    o.Content = content;
    auto w = NewWindow(o);
    auto* s = native(w)->Surface();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Cloaked());
    EXPECT_FALSE(IsWindowVisible(native(w)->Hwnd()));  // shown after a loop turn
    auto start = Clock::now();
    EXPECT_TRUE(pumpUntil([&] { return !s->Cloaked(); }, std::chrono::milliseconds(3000)));
    // Revealed by the painted frame, not by the one-second safety timer.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_GE(content->frames, 1);
    EXPECT_TRUE(IsWindowVisible(native(w)->Hwnd()));
    // Without a cloak the compositor honours, the window stays hidden until
    // its first frame is drawn.
    ASSERT_TRUE(content->visibleAtFirstPresent.has_value());
    if (!s->CloakHonoured()) {
      EXPECT_FALSE(*content->visibleAtFirstPresent);
    }
    HWND sh = s->Hwnd();
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(sh, 20, 20) == RGB(0x2f, 0x6f, 0xeb); },
                          std::chrono::milliseconds(2000)));
    App.Quit();
  }));
}

TEST_F(Win32Test, WhatTheFirstFrameLeavesUncoveredShowsTheBackground) {
  auto content = std::make_shared<solidContent>(true, Rgba{0x2f, 0x6f, 0xeb, 0xff}, 0.5);
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Width = 400;
    o.Height = 200;
    o.BackgroundColor = "#00ff00";
    o.Content = content;
    auto w = NewWindow(o);
    auto* s = native(w)->Surface();
    ASSERT_TRUE(pumpUntil([&] { return !s->Cloaked(); }, std::chrono::milliseconds(3000)));
    RECT rc;
    GetClientRect(s->Hwnd(), &rc);
    EXPECT_EQ(pixelAt(s->Hwnd(), rc.right / 4, rc.bottom / 2), RGB(0x2f, 0x6f, 0xeb));
    EXPECT_EQ(pixelAt(s->Hwnd(), rc.right * 3 / 4, rc.bottom / 2), RGB(0, 255, 0));
    App.Quit();
  }));
}

// Under Wine DirectComposition is not implemented: a transparent window is
// then an ordinary, redirected one that still shows its frames (opaque) and
// the failure is logged once; a window that is not transparent never makes
// the composition at all.
TEST_F(Win32Test, ATransparentWindowWithoutCompositionIsAnOrdinaryWindow) {
  auto plain = std::make_shared<solidContent>(true, Rgba{0x20, 0xa0, 0x40, 0xff});
  auto clear = std::make_shared<solidContent>(true, Rgba{0x2f, 0x6f, 0xeb, 0xff});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(run([&] {
    composition& comp = Backend::Current()->Composition();
    WindowOptions o;
    o.Width = 300;
    o.Height = 200;
    o.Content = plain;
    auto ordinary = NewWindow(o);
    ASSERT_TRUE(pumpUntil([&] { return !native(ordinary)->Surface()->Cloaked(); },
                          std::chrono::milliseconds(3000)));
    EXPECT_EQ(comp.deviceId(), 0u);
    EXPECT_EQ(comp.retry().failures, 0);

    o.Transparent = true;
    o.Content = clear;
    auto w = NewWindow(o);
    Win32Window* n = native(w);
    EXPECT_EQ(comp.retry().failures, 1);
    EXPECT_FALSE(n->NoRedirection());
    EXPECT_EQ(GetWindowLongPtrW(n->Hwnd(), GWL_EXSTYLE) & WS_EX_NOREDIRECTIONBITMAP, 0);
    EXPECT_FALSE(n->Surface()->Native().NoRedirection);
    HWND sh = n->Surface()->Hwnd();
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(sh, 20, 20) == RGB(0x2f, 0x6f, 0xeb); },
                          std::chrono::milliseconds(3000)));
    EXPECT_FALSE(n->Surface()->Cloaked());
    App.Quit();
  }));
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string line = "weft: no DirectComposition: ";
  const size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(Win32Test, UseContentSizeSizesTheClientArea) {
  struct row {
    bool center, contentSize;
  };
  for (row r : {row{true, true}, row{false, true}, row{false, false}}) {
    SCOPED_TRACE(testing::Message() << "center " << r.center << ", content size " << r.contentSize);
    appInternals::ResetForTesting(platform::NewDefaultBackend());
    ASSERT_TRUE(run([&] {
      WindowOptions o;
      o.Title = "framed";
      o.Width = 300;
      o.Height = 200;
      if (!r.center) o.Position = Point{100, 80};
      o.UseContentSize = r.contentSize;
      auto w = NewWindow(o);
      HWND h = native(w)->Hwnd();
      int dpi = static_cast<int>(WindowDpi(h));
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      POINT origin{0, 0};
      ClientToScreen(h, &origin);
      RECT& measured = r.contentSize ? cr : wr;
      EXPECT_EQ(measured.right - measured.left, platform::DipsToPixels(dpi, 300));
      EXPECT_EQ(measured.bottom - measured.top, platform::DipsToPixels(dpi, 200));
      EXPECT_GT(wr.right - wr.left, cr.right);  // a real frame
      if (!r.center) {
        POINT at = r.contentSize ? origin : POINT{wr.left, wr.top};
        EXPECT_EQ(at.x, platform::DipsToPixels(dpi, 100));
        EXPECT_EQ(at.y, platform::DipsToPixels(dpi, 80));
      }
      App.Quit();
    }));
  }
}

TEST_F(Win32Test, AContentThatNeverDrawsIsRevealedAfterOneSecond) {
  auto content = std::make_shared<solidContent>(false, Rgba{});
  ASSERT_TRUE(run([&] {
    auto o = FixedWindowOptions();
    o.Content = content;
    auto w = NewWindow(o);
    auto* s = native(w)->Surface();
    HWND top = native(w)->Hwnd();
    auto start = Clock::now();
    // Shown but cloaked where the compositor honours the cloak; held hidden
    // where it does not.
    bool visibleWhileCloaked = false;
    EXPECT_TRUE(pumpUntil(
        [&] {
          visibleWhileCloaked |= s->Cloaked() && IsWindowVisible(top);
          return !s->Cloaked();
        },
        std::chrono::milliseconds(3000)));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(visibleWhileCloaked, s->CloakHonoured());
    EXPECT_TRUE(IsWindowVisible(top));
    App.Quit();
  }));
}

TEST_F(Win32Test, SetBackgroundColorRepaints) {
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Width = 300;
    o.Height = 200;
    o.BackgroundColor = "#ff0000";
    auto w = NewWindow(o);
    HWND h = native(w)->Hwnd();
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(h, 30, 30) == RGB(255, 0, 0); },
                          std::chrono::milliseconds(2000)));
    ASSERT_TRUE(w->SetBackgroundColor("rgb(0 255 0)"));
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(h, 30, 30) == RGB(0, 255, 0); },
                          std::chrono::milliseconds(2000)));
    EXPECT_FALSE(w->SetBackgroundColor("nope"));
    App.Quit();
  }));
}

TEST_F(Win32Test, ACloseListenerRefusesWmCloseAndClose) {
  bool busy = true;
  std::shared_ptr<Window> w;
  HWND h = nullptr;
  ASSERT_TRUE(run([&] {
    w = NewWindow(FixedWindowOptions());
    h = native(w)->Hwnd();
    w->OnClose([&](CloseEvent& e) {
      if (busy) e.PreventDefault();
    });
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_FALSE(w->Close());
    EXPECT_FALSE(w->IsClosed());
    busy = false;
    // Now the system close goes through, and the last window's close quits.
    PostMessageW(h, WM_CLOSE, 0, 0);
  }));
  EXPECT_TRUE(w->IsClosed());
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Win32Test, IsDarkFollowsAppsUseLightTheme) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  std::vector<bool> got;
  ASSERT_TRUE(run([&] {
    DWORD v = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &v, sizeof v);
    got.push_back(weft::Theme.IsDark());
    v = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &v, sizeof v);
    got.push_back(weft::Theme.IsDark());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    got.push_back(weft::Theme.IsDark());
    App.Quit();
  }));
  EXPECT_EQ(got, (std::vector<bool>{true, false, false}));
}

TEST_F(Win32Test, AThemeChangeRepaintsLightDarkBackgrounds) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  DWORD v = 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &v, sizeof v);
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Width = 300;
    o.Height = 200;
    o.BackgroundColor = "light-dark(#ff0000, #0000ff)";
    auto w = NewWindow(o);
    HWND h = native(w)->Hwnd();
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(h, 30, 30) == RGB(255, 0, 0); },
                          std::chrono::milliseconds(2000)));
    DWORD dark = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &dark, sizeof dark);
    // What Windows broadcasts when the user switches the app mode.
    SendMessageW(static_cast<Backend&>(appInternals::backend()).AppWindow(), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(h, 30, 30) == RGB(0, 0, 255); },
                          std::chrono::milliseconds(2000)));
    App.Quit();
  }));
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
}

TEST_F(Win32Test, InstalledFontsAreAnnouncedToTheApplication) {
  int told = 0;
  auto stop = appInternals::onFontsChanged([&] { ++told; });
  ASSERT_TRUE(run([&] {
    // What a program that installs a font broadcasts.
    SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    App.Quit();
  }));
  stop();
  EXPECT_EQ(told, 1);
}

// Closes the first visible dialog box (#32770) of this process.
bool cancelDialog() {
  struct find {
    HWND found = nullptr;
  } f;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t cls[16];
        if (pid == GetCurrentProcessId() && IsWindowVisible(h) && GetClassNameW(h, cls, 16) &&
            std::wstring(cls) == L"#32770") {
          reinterpret_cast<find*>(lp)->found = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  if (!f.found) return false;
  PostMessageW(f.found, WM_COMMAND, IDCANCEL, 0);
  return true;
}

TEST_F(Win32Test, FolderDialogOnTheMainThreadKeepsTheLoopRunning) {
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::atomic<bool> cancelled{false};
  base::Result<std::vector<std::string>> got;
  ASSERT_TRUE(run([&] {
    // Work posted from another thread keeps running while the dialog is open.
    std::jthread poster([&] {
      while (!stop) {
        mainLoop.post([&] { ++ran; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    std::jthread canceller([&] {
      auto end = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int before = ran;
        if (before >= 3 && cancelDialog()) {
          cancelled = true;
          return;
        }
      }
      // No dialog to cancel: quitting fails the pending Dialog.Open with
      // "the event loop has stopped", so the test fails instead of hanging.
      App.Quit();
    });
    OpenDialogOptions o;
    o.Title = "选择 Lumio 安装目录";
    o.DefaultPath = "C:\\users";
    o.Directory = true;
    o.CreateDirectories = true;
    got = Dialog.Open(o);
    stop = true;
    App.Quit();
  }));
  EXPECT_TRUE(cancelled);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());  // cancelled: no paths, no error
  EXPECT_GE(ran.load(), 3);
}

// The messages that reach one window, recorded by a hook on this thread.
struct messagesTo {
  static inline HWND target = nullptr;
  static inline std::vector<std::pair<UINT, WPARAM>> got;
  static LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && m->hwnd == target) got.emplace_back(m->message, m->wParam);
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static bool has(UINT msg, WPARAM wp) {
    for (auto& [m, w] : got) {
      if (m == msg && w == wp) return true;
    }
    return false;
  }
};

TEST_F(Win32Test, TopEdgeOfResizableHiddenTitleBarWindows) {
  wchar_t flag[8];
  if (!GetEnvironmentVariableW(L"WEFT_TEST_UNDECORATED", flag, 8)) {
    // Wine's X11 driver leaves the frame of a sizable window to the X window
    // manager and cuts it from what it shows and hit-tests, the top strip
    // included; Windows draws no such frame. The checks run in a child
    // started without those decorations (a setting read at process start;
    // Windows ignores it).
    const wchar_t* key = L"Software\\Wine\\X11 Driver";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Decorated", REG_SZ, L"N", 4),
              ERROR_SUCCESS);
    DWORD code =
        runChild(L"Win32Test.TopEdgeOfResizableHiddenTitleBarWindows", L"WEFT_TEST_UNDECORATED");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Decorated");
    EXPECT_EQ(code, 0u);
    return;
  }
  ASSERT_TRUE(run([&] {
    // Windows are closed one by one here; that must not quit.
    App.onWindowAllClosed.add([] {});
    // With caption buttons the strip ends where they start; without them it
    // reaches the right edge and has a corner there too.
    for (bool buttons : {true, false}) {
      SCOPED_TRACE(buttons ? "with caption buttons" : "without caption buttons");
      auto content = std::make_shared<solidContent>(true, Rgba{0x2f, 0x6f, 0xeb, 0xff});
      WindowOptions o;
      o.Width = 500;
      o.Height = 300;
      o.TitleBarStyle = "hidden";
      o.HideWindowButtons = !buttons;
      o.BackgroundColor = "#f5f7fb";
      o.Content = content;
      auto w = NewWindow(o);
      auto* nw = native(w);
      ASSERT_NE(nw->Edge(), nullptr);
      HWND top = nw->Hwnd(), edge = nw->Edge()->Hwnd();
      ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(top) && !nw->Surface()->Cloaked(); },
                            std::chrono::milliseconds(3000)));
      EXPECT_TRUE(IsWindowVisible(edge));
      RECT wr, er;
      GetWindowRect(top, &wr);
      GetWindowRect(edge, &er);
      int dpi = static_cast<int>(WindowDpi(top));
      // Along the top of the client area, which reaches the window's top.
      POINT origin{0, 0};
      ClientToScreen(top, &origin);
      EXPECT_EQ(origin.y, wr.top);
      EXPECT_EQ(er.left, origin.x);
      EXPECT_EQ(er.top, wr.top);
      EXPECT_GT(er.bottom - er.top, 0);
      EXPECT_EQ(er.bottom - er.top, TopEdge::Thickness(dpi));
      if (buttons) {
        RECT cr;
        GetWindowRect(nw->Caption()->Hwnd(), &cr);
        EXPECT_EQ(er.right, cr.left);
      } else {
        RECT client;
        GetClientRect(top, &client);
        EXPECT_EQ(er.right - er.left, client.right);
      }

      int corner = platform::DipsToPixels(dpi, 16), y = er.top + 1;
      auto hit = [&](int x) { return SendMessageW(edge, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
      EXPECT_EQ(hit(er.left), HTTOPLEFT);
      EXPECT_EQ(hit(er.left + corner - 1), HTTOPLEFT);
      EXPECT_EQ(hit(er.left + corner), HTTOP);
      EXPECT_EQ(hit(er.right - corner - 1), HTTOP);
      EXPECT_EQ(hit(er.right - 1), buttons ? HTTOP : HTTOPRIGHT);
      // The system's own hit testing finds the strip, and the content shows
      // through it.
      POINT mid{(er.left + er.right) / 2, y};
      EXPECT_EQ(WindowFromPoint(mid), edge);
      EXPECT_TRUE(pumpUntil(
          [&] {
            return takeScreenshot(tempFile(L"weft-top-edge.bmp").c_str()).at(mid.x, mid.y) ==
                   RGB(0x2f, 0x6f, 0xeb);
          },
          std::chrono::milliseconds(2000)));

      // Presses reach the window, whose default handling starts the system
      // sizing loop (ended here by a posted Escape).
      messagesTo::target = top;
      messagesTo::got.clear();
      HHOOK hook =
          SetWindowsHookExW(WH_CALLWNDPROC, messagesTo::hook, nullptr, GetCurrentThreadId());
      ASSERT_NE(hook, nullptr);
      SendMessageW(edge, WM_NCLBUTTONDBLCLK, HTTOP, MAKELPARAM(mid.x, mid.y));
      PostMessageW(top, WM_KEYDOWN, VK_ESCAPE, 0);
      SendMessageW(edge, WM_NCLBUTTONDOWN, HTTOPLEFT, MAKELPARAM(er.left, y));
      UnhookWindowsHookEx(hook);
      EXPECT_TRUE(messagesTo::has(WM_NCLBUTTONDBLCLK, HTTOP));
      EXPECT_TRUE(messagesTo::has(WM_NCLBUTTONDOWN, HTTOPLEFT));
      EXPECT_TRUE(messagesTo::has(WM_SYSCOMMAND, SC_SIZE | WMSZ_TOPLEFT));

      // Hidden while maximised and in full screen, back afterwards.
      w->Maximize();
      EXPECT_FALSE(IsWindowVisible(edge));
      w->Unmaximize();
      EXPECT_TRUE(IsWindowVisible(edge));
      w->SetFullScreen(true);
      EXPECT_FALSE(IsWindowVisible(edge));
      w->SetFullScreen(false);
      EXPECT_TRUE(IsWindowVisible(edge));
      RECT again;
      GetWindowRect(edge, &again);
      EXPECT_EQ(again.right - again.left, er.right - er.left);
      w->Close();
    }
    App.Quit();
  }));
}

TEST_F(Win32Test, CaptionButtonsAppearAndClose) {
  std::shared_ptr<Window> w;
  ASSERT_TRUE(run([&] {
    auto o = FixedWindowOptions();
    o.HideWindowButtons = false;
    w = NewWindow(o);
    auto* nw = native(w);
    ASSERT_NE(nw->Caption(), nullptr);
    EXPECT_EQ(w->TitleBar(), (platform::TitleBar{44, 0, 46 * 3, 44}));
    HWND ch = nw->Caption()->Hwnd();
    RECT cr;
    GetWindowRect(ch, &cr);
    RECT wr;
    GetWindowRect(nw->Hwnd(), &wr);
    int dpi = static_cast<int>(WindowDpi(nw->Hwnd()));
    int bw = platform::DipsToPixels(dpi, 46);
    EXPECT_EQ(cr.right, wr.right);
    EXPECT_EQ(cr.top, wr.top);
    EXPECT_EQ(cr.right - cr.left, 3 * bw);
    EXPECT_EQ(cr.bottom - cr.top, platform::DipsToPixels(dpi, 44));

    // Let it paint, then look at the screen.
    pumpUntil([] { return false; }, std::chrono::milliseconds(700));
    auto shot = takeScreenshot(tempFile(L"weft-caption-buttons.bmp").c_str());
    COLORREF bg = RGB(0xf5, 0xf7, 0xfb);
    EXPECT_EQ(shot.at(wr.left + 20, wr.top + 100), bg);
    for (int i = 0; i < 3; ++i) {
      int ink = 0;
      for (int y = cr.top; y < cr.bottom; ++y) {
        for (int x = cr.left + i * bw; x < cr.left + (i + 1) * bw; ++x) {
          if (shot.at(x, y) != bg) ++ink;
        }
      }
      EXPECT_GT(ink, 5) << "button " << i << " shows no glyph";
    }

    // Hit testing: minimise and close answer, the disabled maximise does not.
    int cy = (cr.top + cr.bottom) / 2;
    auto hit = [&](int x) { return SendMessageW(ch, WM_NCHITTEST, 0, MAKELPARAM(x, cy)); };
    EXPECT_EQ(hit(cr.left + bw / 2), HTMINBUTTON);
    EXPECT_EQ(hit(cr.left + bw + bw / 2), HTCLIENT);
    EXPECT_EQ(hit(cr.left + 2 * bw + bw / 2), HTCLOSE);

    // The hovered close button is red, the alternative red when asked, and
    // blends with the bar while pressed. Read away from the glyph.
    auto* caption = nw->Caption();
    POINT p{cr.left + 2 * bw + bw / 2, cy};
    POINT corner{2 * bw + 2, 2};
    SetCursorPos(p.x, p.y);
    POINT cp = p;
    ScreenToClient(ch, &cp);
    SendMessageW(ch, WM_MOUSEMOVE, 0, MAKELPARAM(cp.x, cp.y));
    auto closeFill = [&] {
      UpdateWindow(ch);
      return pixelAt(ch, corner.x, corner.y);
    };
    bool alternative = caption->AlternativeCloseColor();
    EXPECT_EQ(alternative, IsWindows11());
    COLORREF red = RGB(0xE8, 0x11, 0x23), altRed = RGB(0xC4, 0x2B, 0x1C);
    EXPECT_EQ(closeFill(), alternative ? altRed : red);
    caption->SetAlternativeCloseColor(!alternative);
    EXPECT_EQ(closeFill(), alternative ? red : altRed);
    caption->SetAlternativeCloseColor(alternative);
    EXPECT_EQ(closeFill(), alternative ? altRed : red);
    // Pressed: the red at alpha 204 over the bar's #f5f7fb.
    auto over = [](int bar, int fill) { return (bar * 51 + fill * 204 + 127) / 255; };
    COLORREF want = alternative ? altRed : red;
    SendMessageW(ch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cp.x, cp.y));
    EXPECT_EQ(closeFill(), RGB(over(0xf5, GetRValue(want)), over(0xf7, GetGValue(want)),
                               over(0xfb, GetBValue(want))));

    // A press and release on close closes the window (and so quits).
    SendMessageW(ch, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(p.x, p.y));
    SendMessageW(ch, WM_LBUTTONUP, 0, MAKELPARAM(cp.x, cp.y));
  }));
  EXPECT_TRUE(w->IsClosed());
}

}  // namespace
}  // namespace weft::win32
