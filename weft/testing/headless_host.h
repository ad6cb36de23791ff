// A window host without a window: fixed size and scale, a clock the test
// moves, recorded timer and frame requests, and presents captured as a
// snapshot of the laid-out tree, so frames can be driven from tests and
// benchmarks.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "weft/testing/fixed_box_measurer.h"
#include "weft/ui/host.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

class engine;

class HeadlessHost : public host {
 public:
  struct shownNode {
    uint64_t id;
    Kind kind;
    std::string text;
    int depth;
    float x, y, w, h;
  };
  struct capture {
    uint64_t frame = 0;
    bool repaintOnly = false;
    ContentSize size;
    std::vector<shownNode> nodes;  // in tree order
    // The first node showing `text`, or null.
    const shownNode* find(std::string_view text) const;
  };

  ContentSize contentSize{800, 600, 1};
  FixedBoxMeasurer measurer;
  // When set, text is measured with this instead of `measurer`.
  TextMeasurer* text = nullptr;
  Time clock = Second;
  float refresh = 60;
  bool isOccluded = false, isActive = true, dark = false, rtl = false, atOnce = false;
  Preferences prefs;
  bool captureTree = true;

  bool frameRequested = false;
  int frameRequests = 0;
  int framesAhead = 0;  // frameAhead calls
  Time repaintAt = 0, afterAt = 0;
  std::vector<float> frameRates;
  std::atomic<int> invalidations{0};
  std::vector<capture> presents;

  // Delivers frame events while frames are requested (at most max).
  int pump(engine& rt, int max = 16);

  ContentSize size() override { return contentSize; }
  TextMeasurer* textSystem() override { return text != nullptr ? text : &measurer; }
  Time now() override { return clock; }
  void requestFrame() override {
    frameRequested = true;
    ++frameRequests;
  }
  void repaintTimer(Time t) override { repaintAt = t; }
  void afterTimer(Time t) override { afterAt = t; }
  float refreshRate() override { return refresh; }
  void setFrameRate(float rate) override { frameRates.push_back(rate); }
  bool framesAtOnce() override { return atOnce; }
  bool frameAhead() override {
    ++framesAhead;
    return false;
  }
  bool occluded() override { return isOccluded; }
  bool active() override { return isActive; }
  bool isDark() override { return dark; }
  Preferences preferences() override { return prefs; }
  bool rightToLeft() override { return rtl; }
  void present(const presentedFrame& f) override;
  void invalidate() override { invalidations.fetch_add(1); }
  std::string framePath() override { return "drawn in memory"; }
  void setCursor(int c) override { cursor = c; }
  void startDrag() override { ++drags; }
  void titleBarDoubleClicked() override { ++titleDoubleClicks; }
  void escape() override { ++escapes; }
  std::string locale() override { return language; }
  std::string readClipboard() override { return clipboard; }
  void writeClipboard(std::string_view t) override { clipboard = std::string(t); }
  void setTextInput(const TextInputInfo& info) override {
    textInput = info;
    ++textInputs;
  }
  void popupMenu(std::vector<PopupItem> items, float x, float y, bool,
                 std::function<void(int)> done) override {
    popupItems = std::move(items);
    popupX = x;
    popupY = y;
    popupDone = std::move(done);
  }
  int cursor = -1, drags = 0, titleDoubleClicks = 0, escapes = 0;
  std::vector<PopupItem> popupItems;  // the last native pop-up menu asked for
  float popupX = 0, popupY = 0;
  std::function<void(int)> popupDone;
  std::string language = "en", clipboard;
  TextInputInfo textInput;
  int textInputs = 0;
};

}  // namespace weft::ui
