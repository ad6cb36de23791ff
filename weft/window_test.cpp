/*
 * Exercises top-level windows against the test backend in the AppTest fixture: option translation,
 * showing after the first frame, coalesced invalidation, background colours and themes,
 * cancellable close and quit, last-window quitting, closed-window behaviour, child windows and
 * fatal misuse. Each body runs inside run(), which returns once the application quits, and posts
 * to mainLoop to check state on a later loop turn.
 */
#include "weft/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/app/window_internals.h"
#include "weft/testing/app_fixture.h"
#include "weft/testing/fixed_window.h"

namespace weft {
namespace {

using platform::TestWindow;

// A content that records what the window hands it.
class recordingContent : public Content {
 public:
  // Installs the Conn callbacks the window calls: redraw requests count into changed, surface
  // events are recorded by kind and answered with true, and detaching and theme changes are noted.
  void AttachContent(const std::shared_ptr<Conn>& c) override {
    conn = c;
    c->Changed = [this] { ++changed; };
    c->Event = [this](platform::SurfaceEvent& e) {
      events.push_back(e.Kind);
      return true;
    };
    c->Detach = [this] { detached = true; };
    c->ThemeChanged = [this] { ++themeChanges; };
  }
  std::shared_ptr<Conn> conn;
  int changed = 0, themeChanges = 0;
  bool detached = false;
  std::vector<platform::SurfaceEventKind> events;
};

// Zero width, height and opacity take defaults (800 × 600, opacity 1), the application name fills
// an empty title, and with no Position and X and Y both zero the window is centred.
TEST(WindowOptionsTranslation, DefaultsAndNormalisation) {
  WindowOptions o;
  o.Opacity = 0;
  auto p = toPlatformOptions(o, "App");
  EXPECT_EQ(p.Title, "App");
  EXPECT_EQ(p.Width, 800);
  EXPECT_EQ(p.Height, 600);
  EXPECT_TRUE(p.Center);
  EXPECT_EQ(p.Opacity, 1);
  EXPECT_TRUE(p.Resizable && p.Maximizable && p.Minimizable && p.HasShadow && p.Focusable);

  // Out-of-range values are clamped: opacity 1.5 to 1, and a negative title bar height or corner
  // radius to 0.
  o.Position = Point{0, 0};
  o.Opacity = 1.5;
  o.TitleBarHeight = -3;
  o.CornerRadius = -1;
  p = toPlatformOptions(o, "App");
  EXPECT_FALSE(p.Center);  // an explicit origin is a position, not "centre"
  EXPECT_EQ(p.Opacity, 1);
  EXPECT_EQ(p.TitleBarHeight, 0);
  EXPECT_EQ(p.CornerRadius, 0);

  // A nonzero X alone also disables centring; a panel loses minimise, maximise and full screen and
  // stays on top without a taskbar entry.
  o = {};
  o.X = 10;
  o.Opacity = 0.5;
  o.Panel = true;
  p = toPlatformOptions(o, "App");
  EXPECT_FALSE(p.Center);
  EXPECT_EQ(p.Opacity, 0.5);
  EXPECT_FALSE(p.Minimizable || p.Maximizable || p.Fullscreenable);
  EXPECT_TRUE(p.AlwaysOnTop && p.SkipTaskbar);

  p = toPlatformOptions(FixedWindowOptions(), "App");
  EXPECT_EQ(p.Title, kFixedWindowTitle);
  EXPECT_EQ(p.Width, 560);
  EXPECT_EQ(p.Height, 648);
  EXPECT_TRUE(p.HiddenTitleBar());
  EXPECT_FALSE(p.Resizable || p.Maximizable || p.Fullscreenable);
  EXPECT_TRUE(p.Minimizable && p.Closable);
}

using WindowTest = AppTest;

// The window stays hidden until its content delivers a frame event, and it is shown exactly once
// by the posted turn. After quit, the content has seen only that frame and was detached, and the
// window is closed.
TEST_F(WindowTest, ContentWindowIsShownOnlyAfterALoopTurn) {
  auto content = std::make_shared<recordingContent>();
  std::shared_ptr<Window> w;
  int created = 0;
  App.onWindowCreated.add([&](Window&) { ++created; });
  ASSERT_TRUE(run([&] {
    auto o = FixedWindowOptions();
    o.Content = content;
    w = NewWindow(o);
    auto* tw = backend->windows.at(0);
    ASSERT_NE(content->conn, nullptr);
    EXPECT_EQ(content->conn->Surface, tw->surface.get());
    EXPECT_EQ(tw->background, (platform::Rgba{0xf5, 0xf7, 0xfb, 0xff}));
    EXPECT_FALSE(tw->visible);  // not before the content could draw
    // A frame event arrives (the content draws its first frame)...
    platform::SurfaceEvent frame;
    EXPECT_TRUE(tw->Deliver(frame));
    mainLoop.post([&, tw] {
      EXPECT_TRUE(tw->visible);
      EXPECT_EQ(tw->shows, 1);
      App.Quit();
    });
  }));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(content->events,
            (std::vector<platform::SurfaceEventKind>{platform::SurfaceEventKind::kFrame}));
  EXPECT_TRUE(content->detached);
  EXPECT_TRUE(w->IsClosed());
}

// Once the options drop their reference, the window keeps the content alive; after Close the
// content is released by the next loop turn.
TEST_F(WindowTest, TheWindowKeepsItsContentAliveUntilItCloses) {
  std::weak_ptr<recordingContent> weak;
  App.onWindowAllClosed.add([] {});
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    auto content = std::make_shared<recordingContent>();
    weak = content;
    o.Content = std::move(content);
    auto w = NewWindow(o);
    o.Content.reset();
    EXPECT_FALSE(weak.expired());
    w->Close();
    mainLoop.post([&] {
      EXPECT_TRUE(weak.expired());
      App.Quit();
    });
  }));
}

// Ten Invalidate calls from a worker thread before the loop turns produce one Changed callback,
// and a call on a later turn produces another.
TEST_F(WindowTest, TenInvalidatesFromAnotherThreadMakeOneRedraw) {
  auto content = std::make_shared<recordingContent>();
  std::shared_ptr<Window> w;
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Content = content;
    w = NewWindow(o);
    std::thread([&] {
      for (int i = 0; i < 10; ++i) w->Invalidate();
    }).join();
    mainLoop.post([&] {
      EXPECT_EQ(content->changed, 1);
      w->Invalidate();  // a later turn redraws again
      mainLoop.post([&] {
        EXPECT_EQ(content->changed, 2);
        App.Quit();
      });
    });
  }));
}

TEST_F(WindowTest, BackgroundColorsParseApplyAndFollowTheTheme) {
  std::shared_ptr<Window> w;
  // Declared outside run so the worker outlives the callback that starts it; the jthread joins
  // when the test ends.
  std::jthread worker;
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.BackgroundColor = "light-dark(#ffffff, #000000)";
    w = NewWindow(o);
    auto* tw = backend->windows.at(0);
    EXPECT_EQ(tw->background, (platform::Rgba{255, 255, 255, 255}));

    auto bad = w->SetBackgroundColor("light-dark(#fff)");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message(), "weft: invalid color \"light-dark(#fff)\"");
    EXPECT_EQ(tw->backgroundSets, 0);

    // Switching the backend to dark and simulating a theme change makes the window show the dark
    // half of its pair, which is checked in a task sent to the main thread.
    backend->dark = true;
    backend->SimulateThemeChange();
    backend->SendToMain([&, tw] {
      EXPECT_EQ(tw->background, (platform::Rgba{0, 0, 0, 255}));
      // From another thread the change is applied on the main thread before
      // SetBackgroundColor returns.
      worker = std::jthread([&, tw] {
        ASSERT_TRUE(w->SetBackgroundColor("rgb(1 2 3)"));
        mainLoop.post([tw] {
          EXPECT_EQ(tw->background, (platform::Rgba{1, 2, 3, 255}));
          App.Quit();
        });
      });
    });
  }));
}

// One preventing listener refuses the user's close, Close and App.Quit alike. The refused quit
// fires onQuitCanceled once and clears the quitting state, and the second Quit succeeds once busy
// is cleared.
TEST_F(WindowTest, ACloseListenerRefusesUserCloseCloseAndQuit) {
  bool busy = true;
  int canceled = 0;
  App.onQuitCanceled.add([&] { ++canceled; });
  std::shared_ptr<Window> w;
  ASSERT_TRUE(run([&] {
    w = NewWindow(FixedWindowOptions());
    w->OnClose([&](CloseEvent& e) {
      EXPECT_EQ(e.Window, w.get());
      if (busy) e.PreventDefault();
    });
    auto* tw = backend->windows.at(0);
    tw->UserClose();
    EXPECT_FALSE(tw->closed);
    EXPECT_FALSE(w->Close());
    EXPECT_FALSE(w->IsClosed());
    App.Quit();
    mainLoop.post([&] {
      EXPECT_EQ(canceled, 1);
      EXPECT_FALSE(appInternals::quitting());
      EXPECT_FALSE(w->IsClosed());
      busy = false;
      App.Quit();  // works once the listener allows it
    });
  }));
  EXPECT_EQ(canceled, 1);
  EXPECT_TRUE(w->IsClosed());
}

TEST_F(WindowTest, ClosingTheLastWindowQuitsUnlessSomeoneListens) {
  // With no onWindowAllClosed listener the user's close ends the application.
  ASSERT_TRUE(run([&] {
    NewWindow({});
    backend->windows.at(0)->UserClose();
  }));
  EXPECT_EQ(backend->quits.load(), 1);

  SetUp();
  int allClosed = 0;
  App.onWindowAllClosed.add([&] { ++allClosed; });
  ASSERT_TRUE(run([&] {
    auto w = NewWindow({});
    EXPECT_TRUE(w->Close());
    mainLoop.post([&] {
      EXPECT_EQ(allClosed, 1);
      EXPECT_EQ(backend->quits.load(), 0);
      App.Quit();
    });
  }));
}

TEST_F(WindowTest, ClosedWindowsIgnoreOperationsAndDropPosts) {
  auto content = std::make_shared<recordingContent>();
  bool postRan = false;
  App.onWindowAllClosed.add([] {});
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Content = content;
    o.Hidden = true;
    auto w = NewWindow(o);
    auto conn = content->conn;
    int readies = 0;
    w->onReadyToShow.add([&] { ++readies; });
    conn->Ready();
    conn->Ready();
    EXPECT_EQ(readies, 1);  // once in the window's life
    EXPECT_TRUE(w->Close());
    EXPECT_TRUE(content->detached);
    // After Close every operation is a no-op: the Conn's post never runs, Invalidate asks for no
    // redraw, Minimize does nothing, TitleBar is zero and the window has left Windows().
    conn->Post([&] { postRan = true; });
    w->Invalidate();
    w->Minimize();
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(w->TitleBar(), TitleBar{});
    EXPECT_TRUE(Windows().empty());
    mainLoop.post([] { App.Quit(); });
  }));
  EXPECT_FALSE(postRan);
  EXPECT_EQ(content->changed, 0);
}

TEST_F(WindowTest, ChildWindowsCloseWithTheirParent) {
  App.onWindowAllClosed.add([] {});
  ASSERT_TRUE(run([&] {
    auto parent = NewWindow({});
    WindowOptions o;
    o.Parent = parent;
    o.Modal = true;
    auto child = NewWindow(o);
    // The parent becomes the owner of the child's native window, and closing the parent closes the
    // child before Close returns.
    EXPECT_EQ(backend->windows.at(1)->options.Owner, backend->windows.at(0));
    EXPECT_EQ(Windows().size(), 2u);
    parent->Close();
    EXPECT_TRUE(child->IsClosed());
    EXPECT_TRUE(Windows().empty());
    App.Quit();
  }));
}

TEST_F(WindowTest, MisuseStopsTheProgram) {
  // These run outside run(), so the application is not ready; the second pattern escapes the
  // parentheses because EXPECT_DEATH matches a regular expression.
  EXPECT_DEATH(NewWindow({}),
               "weft: NewWindow called before the application is ready; create windows in "
               "App.WhenReady");
  WindowOptions o;
  o.BackgroundColor = "light-dark(#fff)";
  EXPECT_DEATH(NewWindow(o), "weft: invalid color \"light-dark\\(#fff\\)\"");
}

}  // namespace
}  // namespace weft
