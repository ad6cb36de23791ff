// The UI runtime of one window: runs the view function one to three times
// per frame, matches elements to retained states by id, lays the tree out,
// hands the frame to the host, forgets states that were not built and
// decides when the next frame is needed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "weft/internal/platform/surface_event.h"
#include "weft/ui/element.h"
#include "weft/ui/frame_stats.h"
#include "weft/ui/host.h"
#include "weft/ui/input.h"
#include "weft/ui/layout.h"
#include "weft/ui/layout_dump.h"
#include "weft/ui/node_arena.h"
#include "weft/ui/state.h"
#include "weft/ui/theme.h"

namespace weft::ui {

struct refState {
  std::weak_ptr<void> alive;  // the runtime's liveness token
  engine* rt = nullptr;
  Element el;
  uint64_t id = 0;
  uint64_t focusTarget = 0;
  FocusOptions opts;
  bool requested = false, closed = false, selectAll = false;
  uint64_t boundEpoch = 0;
};

struct handleState {
  std::vector<refState> refs;
  bool focusPending = false, selectAllPending = false;
  FocusOptions opts;
  refState* find(engine* rt);
};

// The runtime as other threads may reach it: cleared when the runtime
// closes, so a late Services.Invalidate does nothing.
struct servicesCore {
  std::mutex mu;
  engine* rt = nullptr;
};

// A registered value input (Switch, TextInputBase), applied once its
// constructor has returned.
struct valueInput {
  node* n;
  int depth;
};

// The state of one build pass: what the view function is constructing.
struct buildPass {
  engine* rt = nullptr;
  node* parent = nullptr;
  node* root = nullptr;
  nodeArena arena;
  uint32_t serial = 0;
  std::shared_ptr<const Theme> theme, windowTheme;
  Time now = 0;
  float width = 0, height = 0, scale = 1;
  TitleBar titleBar;
  bool vibrancy = false;
  bool hasKey = false;
  keyValue nextKey;
  std::source_location keyLoc;
  int building = 0;  // construction depth
  bool inView = false;
  std::vector<valueInput> inputs;
  std::vector<std::function<void()>> afterBuild;
  std::vector<handleState*> bound;
  std::string scratch;  // reused by constructions that assemble text
};

class transitionLayer;
struct editRuntime;

class engine {
 public:
  using ViewFunc = std::function<void(Context&)>;

  engine(ViewFunc view, host* h);
  ~engine();
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  // Every surface event of the window (the content host forwards them):
  // frames, pointer, keys, focus. Answers whether it was handled.
  bool event(platform::SurfaceEvent& ev);
  // Whether a press at (x, y) moves the window (for native caption
  // handling): the first interactive element there drags the window and
  // is no control, and no overflowing scroll container holds the point.
  bool dragRegionAt(float x, float y) const;

  // Surface events from the window.
  void frameEvent();
  void invalidateEvent();
  void shownEvent();
  void hiddenEvent();
  // Input arrived (the input layer calls this for every input event).
  void inputEvent();
  // The repaint timer fired.
  void repaintWake();
  // Closes the runtime (at the end of the running frame when inside one).
  void close();

  // Asks for a full frame unless inside one.
  void requestFrame();
  // Schedules a wake-up at `at` (earliest wins); safe from any thread.
  void wakeAt(Time at);

  // Seams of the painter: continuous repaints at least at rate r, a repaint
  // at frame time + d, something is moving.
  void animationFrameRate(float r);
  void repaintAfter(Duration d);
  void markAnimating() { animating = true; }

  // Seams of the input layer: results it records on states.
  void deliverClick(uint64_t id, int count = 1);
  void setHoverChain(std::vector<uint64_t> chain) { hover = std::move(chain); }
  void setFocused(uint64_t id) { focused = id; }
  // Where the pointer is (window coordinates); outside clears hover unless
  // something is pressed.
  void setPointer(float x, float y, bool inside);
  // The hit chain at a point from the last committed frame: the innermost
  // element whose visible box holds the point (half a pixel of tolerance),
  // then its ancestors up to the root. Empty when nothing is there.
  std::vector<uint64_t> hitChain(float x, float y) const;
  // Recomputes the hover chain at the pointer (frozen while pressed);
  // answers whether it changed.
  bool rehover();
  // Moves focus to the next (or previous) element of the focus order and
  // answers its id (0 when there is none). Focus moved so is visible.
  uint64_t moveFocus(bool forward);

  // Seams of the animation layer: the value to show for a request of this
  // pass (the constructor attaches the animation layer; tests may replace
  // them).
  std::function<float(state&, const animRequest&)> animateValue;
  std::function<Color(state&, const animRequest&)> animateColor;

  // Paint step seam: called with the laid-out tree (repaintOnly: no build or
  // layout ran); it leaves the frame's scene in paintedScene (see
  // attachPainter). Without a painter frames are presented unpainted.
  std::function<void(engine&, bool repaintOnly)> paintStep;
  const scene::Scene* paintedScene = nullptr;

  // Diagnostics.
  void warnOnce(uint64_t id, int what, const std::string& msg);
  const std::deque<std::string>& warnings() const { return warnings_; }

  // --- runtime state (used by the module's own files) ---
  ViewFunc view;
  host* h;
  TextMeasurer* text;
  Context ctx;
  buildPass build;
  layouter lay;
  std::shared_ptr<servicesCore> services;
  std::unique_ptr<transitionLayer> transitions;  // element transitions and exits
  std::unique_ptr<editRuntime> editing;          // text inputs and the edit menu

  std::unordered_map<uint64_t, state*> states;
  std::vector<state*> freeStates;  // at most 256
  std::vector<state*> built;
  size_t nbuilt = 0;

  uint64_t frame = 0;
  int pass = 0;
  int finalPass = 0;
  uint64_t epoch = 0;
  elementOwner* owner = nullptr;
  std::vector<std::unique_ptr<elementOwner>> owners;

  bool inFrame = false, closing = false, closed = false, painting = false, consumed = false;
  bool animating = false, repainting = false, redraw = false, lookDue = false;
  bool buildAsked = false, held = false, zoomChanged = false, viewMoved = false;
  bool inputPending = false;
  bool fullRepaint = false;
  float repaintRate = 0;
  Time repaintAt = 0;   // a repaint wanted at this time (this frame's requests)
  Time repaintDue = 0;  // the armed repaint time
  int paceEvery = 1;
  float paceRate = 0;    // the rate last sent to the host
  Time pacedAt = 0;      // reference time of the last paced frame
  Time pacedTarget = 0;  // the paced time of the next frame
  Time handedTime = 0;   // frame time handed over by pacing
  std::mutex wakeMu;
  Time wakeAt_ = 0;

  std::vector<valueInput>& inputs() { return build.inputs; }
  std::vector<uint64_t> hover;
  uint64_t focused = 0;
  bool focusVisible = false;
  float pointerX = 0, pointerY = 0;
  bool pointerInside = false;
  uint64_t pressedId = 0;  // the element held down (set by the input layer)
  // Rebuilt by every commit: hit records in paint order and the ids of the
  // focusable, enabled elements in tree order.
  hitList hits;
  std::vector<uint64_t> focusOrder;
  // Tooltips: the candidates with the times they began, the dismissed
  // owner, the shown owner and when a tooltip was last shown.
  uint64_t tipHover = 0, tipFocus = 0, tipDismissed = 0, tipShown = 0;
  Time tipHoverSince = 0, tipFocusSince = 0, tipLastShown = 0;
  node* overlay = nullptr;  // the overlay layer of this pass
  bool windowFocused = true;
  inputState input;
  state* stateOf(uint64_t id) const;  // null for 0 and unknown ids

  bool strict = false;
  bool handleChecks = true;
  bool consistencyChecks = false;
  std::deque<std::string> warnings_;
  std::unordered_set<uint64_t> warned;

  std::shared_ptr<const Theme> defaultTheme;
  bool themeDark = false;
  Preferences prefs;
  bool themeKnown = false;
  MenuPresentation menuPresentation = MenuPresentation::Native;
  std::vector<std::string> families{std::string()};

  frameStatsConfig statsConfig;
  // WEFT_LAYOUT_DUMP: null when off (then keyed states keep no key names).
  std::unique_ptr<layoutDump> layoutDumpFile;
  // The clock frame phases are timed with (monotonic wall time unless a
  // benchmark measures CPU time).
  std::function<Duration()> statsClock;
  frameTimes lastTimes;
  ContentSize paintedSize;
  uint64_t paintedGeneration = 0;
  int passesLastFrame = 0;
  uint64_t framesRun = 0, repaintsRun = 0;

  // Construction (see build.cpp).
  node* newNode(Kind kind);
  state* lookState(uint64_t id, bool& builtThisPass);
  void take(state* st, node*& n);
  void snapshotLayout(state* st);
  void buildState(state* st, node* n);
  void link(node* n);
  void freeNode(node* n);
  void applyValueInputs(int depthBelow);
  uint16_t family(std::string_view f);
  void setTheme(std::shared_ptr<const Theme> t);
  bool disabled(const node* n) const;

 private:
  void surfaceFrame();
  void runFrame();
  void repaintFrame();
  void resetPass();
  void endPass();
  void afterPass();
  void buildOverlay();
  uint64_t pickTooltip();
  void buildTooltip(uint64_t owner);
  void placeAttached(node* n);
  void commit();
  void buildHitList();
  // Input (input.cpp, pointer.cpp, keyboard.cpp).
  void pointerMove(float x, float y);
  void pointerLeave();
  bool pointerDown(const platform::SurfaceEvent& ev);
  bool pointerUp(const platform::SurfaceEvent& ev, bool cancel);
  void cancelPress();
  bool wheel(const platform::SurfaceEvent& ev);
  bool keyDown(const platform::SurfaceEvent& ev);
  bool keyUp(const platform::SurfaceEvent& ev);
  void windowFocusChanged(bool on);
  void hoverChanged(const std::vector<uint64_t>& before);
  void updatePressed();
  void updateCursor();
  void scrollIntoView(uint64_t id);
  void deliverDeferred();
  void afterFrameInput();
  void prune();
  void next();
  void pace(float rate);
  void refreshDefaultTheme();
  void finishFrameStats(frameTimes& t, Time start);
};

}  // namespace weft::ui
