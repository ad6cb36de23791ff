/*
 * Drives one window's frames: surface events and pacing decide between a full frame (runFrame) and
 * a paint-only repaint (repaintFrame). A full frame runs the view function in one to three build
 * passes, lays the tree out, paints through the paintStep seam, presents to the host, prunes
 * states the final pass did not build, and lets next() choose what the following frame will be.
 * Pacing links next, pace and surfaceFrame: next picks a rate, pace turns it into a vsync divisor,
 * and surfaceFrame skips vsyncs until pacedTarget. The fields other threads reach are guarded:
 * wakeAt_ by wakeMu, services->rt by services->mu.
 */
#include "weft/ui/engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/text_input.h"
#include "weft/ui/transitions.h"
#include "weft/ui/value_animations.h"

namespace weft::ui {
namespace {

// Monotonic nanoseconds and the default statsClock; only differences between readings are used.
Duration steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

engine::engine(ViewFunc v, host* hst)
    : view(std::move(v)), h(hst), text(hst->textSystem()), ctx(this), lay(this) {
  statsClock = steadyNow;
  transitions = std::make_unique<transitionLayer>(*this);
  editing = std::make_unique<editRuntime>();
  animateValue = animatedValue;
  animateColor = animatedColor;
  build.rt = this;
  // The first owner starts at generation 0. Owners are heap-held so that their addresses stay
  // fixed while the vector grows.
  owners.push_back(std::make_unique<elementOwner>(elementOwner{this, 0}));
  owner = owners.back().get();
  // Shared so that Services copies can outlive the engine; rt is cleared under the lock by close
  // and by the destructor.
  services = std::make_shared<servicesCore>();
  services->rt = this;
  const char* fs = std::getenv("WEFT_FRAME_STATS");
  // An unset variable is passed as nullopt, and a parse warning goes to stderr once, at
  // construction.
  statsConfig = parseFrameStats(fs ? std::optional<std::string_view>(fs) : std::nullopt);
  if (!statsConfig.warning.empty()) std::fprintf(stderr, "%s\n", statsConfig.warning.c_str());
  layoutDumpFile = layoutDump::fromEnvironment();
}

engine::~engine() {
  {
    // The services pointer is cleared first, under the lock, so another thread's Invalidate sees
    // null and not an engine being torn down.
    std::lock_guard<std::mutex> lock(services->mu);
    services->rt = nullptr;
  }
  for (auto& o : owners) o->rt = nullptr;
  // States are owned through raw pointers, so both the live map and the free list are deleted by
  // hand.
  for (auto& [id, st] : states) delete st;
  for (state* st : freeStates) delete st;
}

void engine::close() {
  // Inside a frame only the flag is set: runFrame then skips the edit menu, overlay and afterPass,
  // and both frame functions call close again once inFrame is cleared.
  if (inFrame) {
    closing = true;
    return;
  }
  closed = true;
  std::lock_guard<std::mutex> lock(services->mu);
  services->rt = nullptr;
}

void engine::frameEvent() {
  if (closed) return;
  surfaceFrame();
}

void engine::invalidateEvent() {
  if (closed) return;
  // Drops any armed repaint and asks for a full frame instead.
  repaintDue = 0;
  h->repaintTimer(0);
  requestFrame();
}

void engine::shownEvent() {
  if (closed) return;
  // Releases a frame that surfaceFrame held while the window was occluded.
  held = false;
  requestFrame();
}

// Nothing to do here: occlusion is checked by surfaceFrame on each frame.
void engine::hiddenEvent() {}

void engine::inputEvent() {
  if (closed) return;
  // inputPending lets the next surfaceFrame run even when occluded. Clearing redraw and lookDue
  // makes that frame a full build, because surfaceFrame only repaints when one of them is set.
  inputPending = true;
  redraw = false;
  lookDue = false;
}

void engine::repaintWake() {
  if (closed || repaintDue == 0) return;
  // A timer that fires within a millisecond of the due time counts as due: due at 100 ms and
  // firing at 99.5 ms gives 100.5 ≥ 100, so it proceeds, while firing at 98 ms returns and leaves
  // the timer state as it is.
  if (h->now() + Millisecond < repaintDue) return;
  repaintDue = 0;
  h->requestFrame();
}

void engine::requestFrame() {
  // Changes made during a frame are handled by runFrame's own extra passes and by next(), so a
  // request from inside one is dropped.
  if (inFrame || closed) return;
  repaintDue = 0;
  h->repaintTimer(0);
  // askBuild: a full frame at the full rate.
  buildAsked = true;
  // The host hears setFrameRate(0) only when a paced rate was actually in effect.
  if (paceEvery != 1 || paceRate != 0) {
    paceEvery = 1;
    pacedTarget = 0;
    if (paceRate != 0) {
      paceRate = 0;
      h->setFrameRate(0);
    }
  }
  h->requestFrame();
}

void engine::wakeAt(Time at) {
  std::lock_guard<std::mutex> lock(wakeMu);
  // Zero means that nothing is scheduled, so a wake time of 0 cannot be requested; the earliest
  // time wins until runFrame takes and clears it.
  if (wakeAt_ == 0 || at < wakeAt_) wakeAt_ = at;
}

void engine::animationFrameRate(float r) {
  repainting = true;
  // Keeps the highest rate asked during this frame; runFrame and repaintFrame reset it to 0 when
  // they start.
  if (r > repaintRate) repaintRate = r;
}

void engine::repaintAfter(Duration d) {
  // Relative to the frame time build.now, not to the wall clock; the earliest request wins.
  Time at = build.now + d;
  if (repaintAt == 0 || at < repaintAt) repaintAt = at;
}

void engine::deliverClick(uint64_t id, int count) {
  auto it = states.find(id);
  // Clicks for unknown ids are dropped. Counts add up until endPass clears them on the states that
  // pass built.
  if (it != states.end()) it->second->clicks += count;
}

void engine::surfaceFrame() {
  const Time now = h->now();
  // If the window is occluded and no input is waiting, the frame is held and any armed repaint is
  // dropped; shownEvent releases it.
  if (!inputPending && !inFrame && h->occluded()) {
    held = true;
    repaintAt = repaintDue = 0;
    h->repaintTimer(0);
    return;
  }
  const float refresh = h->refreshRate();
  // The vsync period in nanoseconds, e.g. 1e9 / 60 = 16666666 at 60 Hz; it is 0 when the refresh
  // rate is unknown.
  const Time period = refresh > 0 ? static_cast<Time>(1e9 / refresh) : 0;
  // The paced frame is not due yet. A host that delivers one frame per request is asked again for
  // the next vsync; one that runs frames at once gets a timer armed at the target.
  if (paceEvery > 1 && pacedTarget != 0 && now + Millisecond < pacedTarget) {
    // Skipping vsyncs to hold the paced rate.
    if (!h->framesAtOnce()) {
      h->requestFrame();
    } else {
      repaintDue = pacedTarget;
      h->repaintTimer(pacedTarget);
    }
    return;
  }
  Time ref = now;
  handedTime = 0;
  // A frame arriving between target − 1 ms and target + period uses the target as its time, so
  // paced steps stay evenly spaced. Example: target 50 ms, now 49.5 ms, so ref is 50 ms and is
  // handed to the frame.
  if (pacedTarget != 0 && now + Millisecond >= pacedTarget && now < pacedTarget + period) {
    ref = pacedTarget;
    handedTime = pacedTarget;
  }
  pacedAt = ref;
  inputPending = false;
  ContentSize sz = h->size();
  if (sz.Scale <= 0) sz.Scale = 1;
  // A paint-only frame is used only when a tree exists, no build was asked for, and the size and
  // text generation match the last painted frame; anything else gets a full frame.
  if ((redraw || lookDue) && !buildAsked && !inFrame && build.root != nullptr &&
      sz == paintedSize && text->Generation() == paintedGeneration) {
    repaintFrame();
  } else {
    runFrame();
  }
  // Example: every third vsync at 60 Hz puts the next target at pacedAt + 3 × 16.67 ms, which is
  // 50 ms; unpaced frames leave it at 0.
  pacedTarget = paceEvery > 1 && period > 0 ? pacedAt + paceEvery * period : 0;
}

void engine::refreshDefaultTheme() {
  bool dark = h->isDark();
  Preferences p = h->preferences();
  // The theme object is rebuilt only when appearance or preferences change, so its pointer stays
  // the same across unchanged frames.
  if (themeKnown && dark == themeDark && p == prefs) return;
  themeKnown = true;
  themeDark = dark;
  prefs = p;
  defaultTheme = (dark ? DarkTheme() : LightTheme())->WithPreferences(p);
}

void engine::resetPass() {
  ++epoch;
  // The generation is the low 32 bits of the epoch; an epoch of 2^32 gives generation 0.
  auto gen = static_cast<uint32_t>(epoch);
  if (gen == 0) {
    // Handles of the old owner can never match again.
    owners.push_back(std::make_unique<elementOwner>(elementOwner{this, 0}));
    owner = owners.back().get();
  }
  owner->generation = gen;
  build.hasKey = false;
  build.inputs.clear();
  build.afterBuild.clear();
  build.bound.clear();
  build.building = 0;
  build.serial = 0;
  build.windowTheme = defaultTheme;
  build.theme = defaultTheme;
  built.clear();
  nbuilt = 0;

  bool dup = false;
  // The root always has id 1 and keeps its retained state; take attaches a node to it.
  state* st = lookState(1, dup);
  node* root = nullptr;
  take(st, root);
  root->id = 1;
  root->ls.kind = Kind::Box;
  // The root is sized to the window in pixels, and the theme gives its colours and font, with a 14
  // px fallback size.
  root->ls.width = length{build.width, Unit::Px};
  root->ls.height = length{build.height, Unit::Px};
  const Theme& t = *build.theme;
  root->editExtras().ps.background = t.Background;
  root->ts.color = t.Text;
  root->ts.size = t.FontSize > 0 ? t.FontSize : 14;
  root->ts.family = family(t.Font);
  // dir 1 marks right-to-left.
  root->ls.dir = h->rightToLeft() ? 1 : 0;
  buildState(st, root);
  build.root = root;
  build.parent = root;
}

void engine::afterPass() {
  // Value inputs still registered are applied before the after-build callbacks run.
  applyValueInputs(-1);
  // The size is read on each iteration, so callbacks appended during the loop also run.
  for (size_t i = 0; i < build.afterBuild.size(); ++i) build.afterBuild[i]();
  // Handles: refresh the ids of their bindings and apply focus requests.
  for (handleState* hs : build.bound) {
    refState* ref = hs->find(this);
    if (ref == nullptr) continue;
    // An element that was not built in this pass resolves to null, which leaves the binding's id
    // at 0.
    node* n = ref->el.resolve();
    ref->id = n != nullptr ? n->id : 0;
    ref->focusTarget = ref->id;
    // A focus request is applied only to a built, enabled element; otherwise it stays requested
    // for a later pass.
    if (ref->requested && n != nullptr && !disabled(n)) {
      focused = ref->focusTarget;
      ref->requested = false;
    }
    if (ref->selectAll && n != nullptr && n->st != nullptr && n->st->edit) {
      // The editor selects everything when it applies its queue.
      editEvent e;
      e.kind = editEvent::Kind::Command;
      e.text = "selectAll";
      n->st->edit->queue(std::move(e));
      ref->selectAll = false;
      // Marking the pass as consumed forces another build pass, so the view sees the selection.
      consumed = true;
    }
  }
  endPass();
}

void engine::endPass() {
  for (state* st : built) {
    // Click counts last for one pass: they are cleared only on the states that this pass built.
    st->clicks = st->quietClicks = st->rightClicks = st->doubleClicks = 0;
  }
  if (input.deferredDue) deliverDeferred();
}

void engine::runFrame() {
  if (inFrame || closed) return;
  // The phase times are differences of statsClock readings from here through t4.
  const Duration t0 = statsClock();
  frameTimes times;
  inFrame = true;
  buildAsked = lookDue = viewMoved = false;
  held = false;
  ++frame;
  // Uses the time that pacing handed over, if any, and then clears it so it is used only once.
  const Time now = handedTime != 0 ? handedTime : h->now();
  handedTime = 0;
  ContentSize sz = h->size();
  if (sz.Scale <= 0) sz.Scale = 1;
  build.now = now;
  build.width = sz.W;
  build.height = sz.H;
  build.scale = sz.Scale;
  build.titleBar = h->titleBar();
  build.vibrancy = h->vibrancy();
  const uint64_t gen = text->Generation();
  // Something moved in the last frame: the surface may start on the next
  // one now, while this one is built.
  if (animating && !h->occluded() && h->active()) h->frameAhead();
  // The view and the painter set these again during this frame; next() reads the new values.
  animating = repainting = fullRepaint = false;
  repaintAt = 0;
  repaintRate = 0;
  refreshDefaultTheme();

  // Another pass runs when a pass consumed input or left the hover chain stale; the loop stops
  // after pass 2, so at most three passes run. A click that switches screens takes two: pass 0
  // consumes it, and pass 1 does not.
  for (pass = 0;; ++pass) {
    consumed = false;
    resetPass();
    build.inView = true;
    view(ctx);
    build.inView = false;
    if (!closing) {
      buildEditMenu(*this);
      buildOverlay();
      afterPass();
    }
    // The hover chain stays valid while its innermost element was built in
    // this pass, or while hit testing still gives the same chain.
    bool hoverValid = true;
    if (!hover.empty()) {
      auto it = states.find(hover.front());
      hoverValid = it != states.end() && it->second->seen == frame && it->second->pass == pass;
      if (!hoverValid && pointerInside) hoverValid = !rehover();
    }
    if (!consumed && hoverValid) break;
    if (pass >= 2) break;
  }
  // prune keeps only the states whose recorded pass equals finalPass.
  finalPass = pass;
  passesLastFrame = pass + 1;
  const Duration t1 = statsClock();

  ContentSize after = h->size();
  if (after.Scale <= 0) after.Scale = 1;
  // A size change during the build asks for one more frame below.
  const bool resized = !(after == sz);

  // Transitions: exit ghosts go back into their parents before layout,
  // collapsing elements take their shown size (one more layout), and shown
  // boxes, colours and transforms are written after it. A frame whose content
  // size changed animates nothing.
  const bool sizeChanged = !(sz == paintedSize);
  transitions->beforeLayout(sizeChanged);
  lay.layoutTree(build.root, sz.W, sz.H);
  // The second layout runs only when collapsing elements changed sizes.
  if (transitions->collapseSizes(sizeChanged)) lay.layoutTree(build.root, sz.W, sz.H);
  if (overlay != nullptr) placeAttached(overlay);
  if (editing->menu->panel != 0) placeAttached(build.root);  // the edit menu's panel
  transitions->afterLayout(sizeChanged);
  const Duration t2 = statsClock();
  commit();
  layoutTextInputs(*this);
  layoutSelectableTexts(*this);

  painting = true;
  paintedScene = nullptr;
  // Without a painter paintedScene stays null and the frame is presented unpainted.
  if (paintStep) paintStep(*this, false);
  painting = false;
  const Duration t3 = statsClock();

  h->present(presentedFrame{build.root, frame, sz, false, paintedScene});
  if (layoutDumpFile)
    layoutDumpFile->write(build.root, frame, sz.W, sz.H, sz.Scale, focused, transitions.get());
  // surfaceFrame compares these to decide whether a repaint-only frame is allowed.
  paintedSize = sz;
  paintedGeneration = gen;
  ++framesRun;
  const Duration t4 = statsClock();

  // Pruning frees the nodes of dropped states before next() schedules the following frame.
  prune();
  next();
  if (resized) {
    buildAsked = true;
    h->requestFrame();
  }
  Time wake;
  {
    std::lock_guard<std::mutex> lock(wakeMu);
    // Taken and cleared under the lock; a wakeAt from another thread that arrives later applies to
    // the next frame.
    wake = wakeAt_;
    wakeAt_ = 0;
  }
  if (wake != 0) h->afterTimer(wake);
  // Shrinks only after prune has freed nodes, so trailing chunks that are empty can be released.
  build.arena.shrink();
  // Cleared before input follow-up and close, so requestFrame and close act normally again.
  inFrame = false;
  afterFrameInput();
  if (closing) close();

  times.build = t1 - t0;
  times.layout = t2 - t1;
  times.paint = t3 - t2;
  times.present = t4 - t3;
  times.passes = passesLastFrame;
  finishFrameStats(times, t0);
}

// Repaints the existing tree: no build, layout or prune runs. The frame counter and paintedSize
// keep the values of the last full frame.
void engine::repaintFrame() {
  const Duration t0 = statsClock();
  frameTimes times;
  inFrame = true;
  build.now = handedTime != 0 ? handedTime : h->now();
  handedTime = 0;
  repainting = fullRepaint = false;
  repaintRate = 0;
  repaintAt = 0;
  painting = true;
  paintedScene = nullptr;
  if (paintStep) paintStep(*this, true);
  painting = false;
  const Duration t1 = statsClock();
  h->present(presentedFrame{build.root, frame, paintedSize, true, paintedScene});
  ++repaintsRun;
  const Duration t2 = statsClock();
  next();
  inFrame = false;
  if (closing) close();
  times.paint = t1 - t0;
  times.present = t2 - t1;
  times.repaintOnly = true;
  finishFrameStats(times, t0);
}

void engine::finishFrameStats(frameTimes& t, Duration start) {
  t.frame = frame;
  t.total = statsClock() - start;
  t.presenter = h->framePath();
  t.uncapped = h->framesAtOnce();
  t.textLayouts = lay.textLayouts;
  // The text layout counter is reset so that each frame reports only its own count.
  lay.textLayouts = 0;
  lastTimes = t;
  // Printed when stats are enabled, for every frame or only for frames over the threshold.
  if (statsConfig.enabled && (statsConfig.all || t.total > statsConfig.threshold)) {
    std::fprintf(stderr, "%s\n", formatFrameStats(t).c_str());
  }
}

void engine::prune() {
  for (auto it = states.begin(); it != states.end();) {
    // When the map holds exactly as many states as were built, every remaining state is live and
    // the scan can stop.
    if (states.size() == nbuilt) break;
    state* st = it->second;
    // kept spares a state for one frame only, because the flag is cleared here.
    if ((st->seen == frame && st->pass == finalPass) || st->kept) {
      st->kept = false;
      ++it;
      continue;
    }
    // The node is freed only if it still belongs to this state and has not been handed to another.
    if (st->n != nullptr && st->n->st == st) freeNode(st->n);
    it = states.erase(it);
    st->clear();
    // At most 256 cleared records are kept for reuse; the rest are deleted.
    if (freeStates.size() < 256) {
      freeStates.push_back(st);
    } else {
      delete st;
    }
  }
  if (focused != 0) {
    auto it = states.find(focused);
    // Focus is dropped when its state is gone or was not seen this frame.
    if (it == states.end() || it->second->seen != frame) focused = 0;
  }
  if (consistencyChecks) {
    size_t seenNow = 0;
    for (auto& [id, st] : states) {
      if (st->seen != frame || st->pass != finalPass) continue;
      ++seenNow;
      // With checks on, every state seen in the final pass must be in built, and their count must
      // equal nbuilt.
      if (std::find(built.begin(), built.end(), st) == built.end()) {
        base::Panic("ui: a state the pass built is not in engine.built");
      }
    }
    if (seenNow != nbuilt) base::Panic("ui: engine.nbuilt is not how many states the pass built");
  }
}

void engine::pace(float rate) {
  const float refresh = h->refreshRate();
  int every = 1;
  float paced = 0;
  if (rate > 0 && refresh > 0) {
    // The fewest vsyncs per frame that keep the paced rate at or below the
    // requested one (within 5 %): 24 frames a second on a 60 Hz display is
    // every third vsync, 20 a second.
    every = static_cast<int>(std::ceil(refresh / rate - 0.05f));
    // A divisor under 2 means unpaced: rate 60 on a 60 Hz display gives ceil(0.95) = 1, so paced
    // stays 0.
    if (every < 2) {
      every = 1;
    } else {
      paced = refresh / static_cast<float>(every);
    }
  }
  paceEvery = every;
  // The host is told only when the paced rate changes.
  if (paced != paceRate) {
    paceRate = paced;
    h->setFrameRate(paced);
  }
}

void engine::next() {
  redraw = false;
  const Time due = repaintAt;
  repaintAt = 0;
  Time arm = 0;
  // The order of checks sets priority. Any pending work while occluded is held. Motion gets full
  // frames at the full rate. A painter repaint redraws at its rate, or at the full rate when
  // fullRepaint is set. A timed repaint only arms the timer, and otherwise the engine goes idle.
  if ((animating || repainting || due != 0) && h->occluded()) {
    held = true;
  } else if (animating) {
    pace(0);
    buildAsked = true;
    h->requestFrame();
  } else if (repainting) {
    redraw = true;
    pace(fullRepaint ? 0 : repaintRate);
    h->requestFrame();
  } else if (due != 0) {
    pace(0);
    redraw = true;
    arm = due;
  } else {
    pace(0);
  }
  repaintDue = arm;
  // Arming 0 disarms the host's repaint timer.
  h->repaintTimer(arm);
}

}  // namespace weft::ui
