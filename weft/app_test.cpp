/*
 * Exercises the application lifecycle against the fixture's fake backend: Run's preconditions, how
 * readiness callbacks are ordered, posting to and draining the main loop, onMain, and the quit
 * sequence with its prevention, forced stop and session-end paths. Smaller tables cover the name
 * fallback and WEFT_UNCAPPED parsing, and the theme and dialog modules are tested through the same
 * fixture. Most tests end Run by calling App.Quit from inside a closure. Assertions read counters
 * that the fake backend keeps, such as dispatchMessages, maxOutstanding and steps.
 */
#include "weft/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "weft/dialog.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/pacing.h"
#include "weft/internal/app/webview_state.h"
#include "weft/system_theme.h"
#include "weft/testing/app_fixture.h"
#include "weft/webview.h"
#include "weft/window.h"

namespace weft {
namespace {

using AppRun = AppTest;

// The off-thread call happens before any Run, so its error can only come from the main-thread
// check. The second Run comes after a completed one and must fail rather than start again.
TEST_F(AppRun, RunTwiceFailsAndOffMainThreadFails) {
  base::Status offMain;
  std::thread([&] { offMain = App.Run(); }).join();
  ASSERT_FALSE(offMain);
  EXPECT_EQ(offMain.error().Message(), "weft: Run must be called from the main thread");

  ASSERT_TRUE(run([] { App.Quit(); }));
  // The name the backend was initialised with is the one Name() resolves.
  EXPECT_EQ(backend->initName, App.Name());
  auto again = App.Run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "weft: App.Run called twice");
}

// No quit closure is needed because Run returns the backend's init error as it is, and the backend
// then counts as uninitialised.
TEST_F(AppRun, InitFailureIsReturnedAndLeavesTheBackendUninitialised) {
  backend->initError = base::Error::New("no display");
  auto st = App.Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "no display");
  EXPECT_FALSE(appInternals::initialized());
}

// onReady listeners run before the queued WhenReady closures, and queued closures keep their
// order. A WhenReady made after readiness is posted rather than run inline, which is why "second
// returns" is logged before "late".
TEST_F(AppRun, ReadinessRunsCallbacksInOrderAndLaterOnesOnTheNextDispatch) {
  std::vector<std::string> log;
  App.onReady.add([&] { log.push_back("onReady"); });
  App.WhenReady([&] { log.push_back("first"); });
  App.WhenReady([&] {
    log.push_back("second");
    EXPECT_TRUE(App.IsReady());
    App.WhenReady([&] {
      log.push_back("late");
      App.Quit();
    });
    log.push_back("second returns");
  });
  ASSERT_TRUE(App.Run());
  EXPECT_EQ(log,
            (std::vector<std::string>{"onReady", "first", "second", "second returns", "late"}));
}

// One thread makes 1000 posts that must run in post order. maxOutstanding at most 1 means the
// posts share a single pending dispatch message instead of one each, and at least one dispatch
// must have happened.
TEST_F(AppRun, ThousandPostsFromAnotherThreadKeepOneDispatchOutstanding) {
  std::vector<int> order;
  std::jthread poster;
  ASSERT_TRUE(run([&] {
    poster = std::jthread([&] {
      for (int i = 0; i < 1000; ++i) {
        mainLoop.post([&order, i] {
          order.push_back(i);
          if (i == 999) App.Quit();
        });
      }
    });
  }));
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
  EXPECT_LE(backend->maxOutstanding.load(), 1);
  EXPECT_GE(backend->dispatchMessages.load(), 1);
}

// A closure posted while the queue is being drained runs in that same drain: dispatchMessages is
// unchanged between the outer closure and the inner one, and the outer closure finishes first.
TEST_F(AppRun, AClosurePostedByAClosureRunsAfterItInTheSameDrain) {
  std::vector<std::string> log;
  int dispatchesBefore = 0;
  ASSERT_TRUE(run([&] {
    mainLoop.post([&] {
      dispatchesBefore = backend->dispatchMessages.load();
      mainLoop.post([&] {
        log.push_back("second");
        EXPECT_EQ(backend->dispatchMessages.load(), dispatchesBefore);
        App.Quit();
      });
      log.push_back("first ends");
    });
  }));
  EXPECT_EQ(log, (std::vector<std::string>{"first ends", "second"}));
}

// On the main thread onMain runs its closure inline. From a worker it blocks until the closure has
// run on the main thread, and onMainValue hands back the closure's result, here 42.
TEST_F(AppRun, OnMainRunsInlineOnTheMainThreadAndBlocksElsewhere) {
  std::atomic<bool> ran{false};
  bool inline_ = false;
  std::jthread worker;
  ASSERT_TRUE(run([&] {
    onMain([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
    worker = std::jthread([&] {
      onMain([&] {
        EXPECT_TRUE(appInternals::backend().IsMainThread());
        ran = true;
      });
      EXPECT_TRUE(ran.load());  // returned only after the closure ran
      int v = onMainValue<int>([] { return 42; });
      EXPECT_EQ(v, 42);
      App.Quit();
    });
  }));
  worker.join();
  EXPECT_TRUE(ran);

  // After shutdown: returns without running.
  bool late = false;
  // Once Run has returned, onMain from another thread returns without running its closure, and
  // post reports false because the loop is closed.
  std::thread([&] { onMain([&] { late = true; }); }).join();
  EXPECT_FALSE(late);
  EXPECT_FALSE(mainLoop.post([] {}));
}

// An ordinary Quit fires onBeforeQuit, onWillQuit and onQuit once each, in that order, with
// SessionEnding false. Afterwards the backend is exiting, the clipboard was closed at least once
// and the main loop is closed.
TEST_F(AppRun, QuitSequenceFiresListenersAndFinishesOnce) {
  std::vector<std::string> log;
  App.onBeforeQuit.add([&](QuitEvent& e) {
    EXPECT_FALSE(e.SessionEnding);
    log.push_back("before");
  });
  App.onWillQuit.add([&](QuitEvent&) { log.push_back("will"); });
  App.onQuit.add([&] { log.push_back("quit"); });
  ASSERT_TRUE(run([] { App.Quit(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"before", "will", "quit"}));
  EXPECT_TRUE(backend->exiting);
  EXPECT_GE(backend->clipboardCloses, 1);
  EXPECT_TRUE(mainLoop.closed());
}

// The first Quit is prevented in onBeforeQuit, so onQuitCanceled fires once and quitting() is
// false again by the time the posted closure runs. The second Quit, with prevention off, completes
// and adds no further cancel.
TEST_F(AppRun, PreventedQuitIsCanceledAndALaterQuitWorks) {
  int canceled = 0;
  bool prevent = true;
  App.onQuitCanceled.add([&] { ++canceled; });
  App.onBeforeQuit.add([&](QuitEvent& e) {
    if (prevent) e.PreventDefault();
  });
  ASSERT_TRUE(run([&] {
    App.Quit();
    mainLoop.post([&] {
      EXPECT_EQ(canceled, 1);
      EXPECT_FALSE(appInternals::quitting());
      prevent = false;
      App.Quit();
    });
  }));
  EXPECT_EQ(canceled, 1);
}

// With ignoreQuit set the backend never ends its loop on quit, so only the forced-stop timer,
// shortened to 20 ms, can end it. The exit hook records code 0 and ends the fake loop itself, and
// onQuit must still have fired.
TEST_F(AppRun, AHungLoopIsEndedByTheForcedStop) {
  backend->ignoreQuit = true;
  int exitCode = -1;
  appInternals::setForcedStopDelayForTesting(std::chrono::milliseconds(20));
  appInternals::setExitForTesting([&](int code) {
    exitCode = code;
    backend->EndLoop();
  });
  bool quitFired = false;
  App.onQuit.add([&] { quitFired = true; });
  ASSERT_TRUE(run([] { App.Quit(); }));
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(quitFired);
}

// A simulated session end closes the window even though its close listener prevents closing, and
// both quit events carry SessionEnding true. The check runs through SendToMain after the session
// end, and the test ends the loop itself.
TEST_F(AppRun, SessionEndClosesWindowsEvenWhenACloseListenerRefuses) {
  std::vector<bool> sessionEnding;
  App.onBeforeQuit.add([&](QuitEvent& e) { sessionEnding.push_back(e.SessionEnding); });
  App.onWillQuit.add([&](QuitEvent& e) { sessionEnding.push_back(e.SessionEnding); });
  std::shared_ptr<Window> w;
  ASSERT_TRUE(run([&] {
    w = NewWindow({});
    w->OnClose([](CloseEvent& e) { e.PreventDefault(); });
    backend->SimulateSessionEnd();
    backend->SendToMain([&] {
      EXPECT_TRUE(w->IsClosed());
      EXPECT_TRUE(appInternals::endedForTesting());
      backend->EndLoop();
    });
  }));
  EXPECT_EQ(sessionEnding, (std::vector<bool>{true, true}));
}

// Resolution order is the set name, then the product name, then the executable's base name with a
// trailing ".exe" removed, then "Weft" when there is no executable. The suffix match is
// case-sensitive, so "SETUP.EXE" is kept whole.
TEST(AppName, FallsBackFromSetNameToProductToExecutableToWeft) {
  struct nameCase {
    const char* set;
    const char* product;
    bool haveExe;
    const char* exeBase;
    const char* want;
  };
  const nameCase cases[] = {
      {"Lumio", "Product", true, "setup.exe", "Lumio"},
      {"", "Product", true, "setup.exe", "Product"},
      {"", "", true, "Lumio-Setup.exe", "Lumio-Setup"},
      {"", "", true, "SETUP.EXE", "SETUP.EXE"},  // the suffix is compared case-sensitively
      {"", "", true, "tool", "tool"},
      {"", "", false, "", "Weft"},
  };
  for (const auto& c : cases) {
    // Streaming exeBase names the failing row.
    EXPECT_EQ(appNameFrom(c.set, c.product, c.haveExe, c.exeBase), c.want) << c.exeBase;
  }
}

// Surrounding spaces are trimmed and case is ignored. 1/yes/on/true give true, while
// 0/no/off/false and the empty string give false silently. Anything else, such as "2" or "maybe",
// gives false and fills the complaint.
TEST(Pacing, UncappedValues) {
  struct pacingCase {
    const char* value;
    bool want;
    bool complains;
  };
  const pacingCase cases[] = {
      {"", false, false},      {"1", true, false},  {" YeS ", true, false}, {"on", true, false},
      {"TRUE", true, false},   {"0", false, false}, {"off", false, false},  {"No", false, false},
      {"false", false, false}, {"2", false, true},  {"maybe", false, true},
  };
  for (const auto& c : cases) {
    std::string complaint;
    EXPECT_EQ(parseUncapped(c.value, &complaint), c.want) << c.value;
    EXPECT_EQ(!complaint.empty(), c.complains) << c.value;
  }
  std::string complaint;
  parseUncapped("2", &complaint);
  EXPECT_EQ(complaint,
            "weft: WEFT_UNCAPPED=\"2\" is neither 1 nor 0: frames stay paced by the display");
}

using ThemeTest = AppTest;

// Called on the main thread before Run, each call stops the program with "weft: <op><suffix>". The
// parentheses are escaped because the death-test pattern is a regular expression.
TEST_F(ThemeTest, IsDarkBeforeRunStopsTheProgram) {
  EXPECT_DEATH(Theme.IsDark(),
               "weft: Theme.IsDark called before App.Run; call it once the application is ready "
               "\\(App.WhenReady\\)");
  EXPECT_DEATH(Dialog.Open({}), "weft: Dialog.Open called before App.Run");
}

// A reported TextScale of 0 reads as 1, and Preferences stays cached until a theme change even
// though the backend's value changed. IsDark follows backend->dark straight away, and a worker's
// call is carried out on the main thread, which gives {false, true, true}.
TEST_F(ThemeTest, FollowsTheSystemAndCachesPreferencesUntilAThemeChange) {
  backend->preferences.TextScale = 0;
  std::jthread worker;
  std::vector<bool> dark;
  ASSERT_TRUE(run([&] {
    dark.push_back(Theme.IsDark());
    backend->dark = true;
    dark.push_back(Theme.IsDark());
    EXPECT_EQ(Theme.Preferences().TextScale, 1);  // none reported counts as 1
    backend->preferences.TextScale = 1.5;
    EXPECT_EQ(Theme.Preferences().TextScale, 1);  // cached
    backend->SimulateThemeChange();
    backend->SendToMain([&] {
      EXPECT_EQ(Theme.Preferences().TextScale, 1.5);
      // From another thread the call runs on the main thread.
      worker = std::jthread([&] {
        dark.push_back(Theme.IsDark());
        App.Quit();
      });
    });
  }));
  worker.join();
  EXPECT_EQ(dark, (std::vector<bool>{false, true, true}));
}

// A source set before Run is kept and handed to the backend at start.
TEST_F(ThemeTest, ASourceSetBeforeRunIsAppliedAtStart) {
  Theme.SetSource("dark");
  ASSERT_TRUE(run([&] {
    EXPECT_EQ(backend->source, "dark");
    EXPECT_TRUE(Theme.IsDark());
    App.Quit();
  }));
}

using DialogTest = AppTest;

// Called from a worker, Open converts the options. Directory true yields OpenDirectories true and
// OpenFiles false, and the non-ASCII title passes through unchanged.
TEST_F(DialogTest, OpenFromABackgroundTaskConvertsTheOptions) {
  platform::OpenDialogOptions seen;
  backend->dialog = [&](platform::Window*, const platform::OpenDialogOptions& o,
                        platform::OpenDialogCallback done) {
    seen = o;
    done({"C:\\Users\\me\\Lumio"}, base::Error());
  };
  base::Result<std::vector<std::string>> got;
  std::jthread worker;
  ASSERT_TRUE(run([&] {
    worker = std::jthread([&] {
      OpenDialogOptions o;
      o.Title = "选择 Lumio 安装目录";
      o.DefaultPath = "C:\\Users\\me\\AppData\\Local\\Lumio";
      o.Directory = true;
      o.CreateDirectories = true;
      got = Dialog.Open(o);
      App.Quit();
    });
  }));
  worker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::string>{"C:\\Users\\me\\Lumio"}));
  EXPECT_EQ(seen.Title, "选择 Lumio 安装目录");
  EXPECT_TRUE(seen.OpenDirectories);
  EXPECT_FALSE(seen.OpenFiles);
  EXPECT_TRUE(seen.CreateDirectories);
}

// The fake dialog answers only from a closure it posts, so Open on the main thread can return only
// if its wait pumps the loop; stepTimeout bounds each pump step. No paths and no error means the
// dialog was cancelled.
TEST_F(DialogTest, OpenOnTheMainThreadKeepsTheLoopRunning) {
  backend->stepTimeout = std::chrono::milliseconds(20);
  // The dialog answers only after other main-thread work ran meanwhile.
  bool otherWorkRan = false;
  backend->dialog = [&](platform::Window*, const platform::OpenDialogOptions&,
                        platform::OpenDialogCallback done) {
    mainLoop.post([&, done] {
      otherWorkRan = true;
      std::thread([done] { done({}, base::Error()); }).detach();
    });
  };
  ASSERT_TRUE(run([&] {
    auto got = Dialog.Open({});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());  // cancelled: no paths, no error
    EXPECT_TRUE(otherWorkRan);
    EXPECT_GE(backend->steps.load(), 1);
    App.Quit();
  }));
}

// The dialog never answers, so the worker stays blocked in Open until the quit fails every pending
// call. A later Open fails at once with the very same ErrLoopStopped object, which SameAs checks.
TEST_F(DialogTest, APendingDialogFailsWhenTheApplicationQuitsAndLaterCallsToo) {
  backend->dialog = [](platform::Window*, const platform::OpenDialogOptions&,
                       platform::OpenDialogCallback) {};  // never answers
  base::Result<std::vector<std::string>> pending;
  std::jthread worker;
  ASSERT_TRUE(run([&] {
    worker = std::jthread([&] { pending = Dialog.Open({}); });
    backend->SendToMain([&] {
      // Quit once the dialog is showing.
      mainLoop.post([] { App.Quit(); });
    });
  }));
  worker.join();
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().Message(), "weft: the event loop has stopped");

  base::Result<std::vector<std::string>> late;
  std::thread([&] { late = Dialog.Open({}); }).join();
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().SameAs(ErrLoopStopped()));
}

// Availability follows backend->webView until noteWebViewEnvironment records an outcome, and from
// then on the recorded outcome wins in either direction.
TEST_F(AppRun, WebViewAvailabilityPrefersTheOutcomeOfCreatingTheEnvironment) {
  backend->webView = true;
  EXPECT_TRUE(WebViewAvailable());
  noteWebViewEnvironment(false);
  EXPECT_FALSE(WebViewAvailable());
  backend->webView = false;
  noteWebViewEnvironment(true);
  EXPECT_TRUE(WebViewAvailable());
}

}  // namespace
}  // namespace weft
