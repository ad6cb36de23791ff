/*
 * Builds the hostEnv that real windows run with, filling each piece with a lambda or pointer.
 * makeRenderer is left empty, so makeGPU falls back to the registered GPU factory.
 */
#include "weft/ui/host_env.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "weft/internal/app/pacing.h"
#include "weft/internal/text/system.h"
#include "weft/timer.h"

namespace weft::ui {
namespace {

class threadTimer final : public hostTimer {
 public:
  void Start(Duration after, std::function<void()> fn) override {
    // Rounds the wait up to whole milliseconds, so a short positive wait never becomes zero:
    // Millisecond + 1 gives (2 * Millisecond) / Millisecond = 2 ms.
    timer_.Start(std::chrono::milliseconds((after + Millisecond - 1) / Millisecond), std::move(fn));
  }
  void Stop() override { timer_.Stop(); }

 private:
  OneShotTimer timer_;
};

}  // namespace

hostEnv DefaultHostEnv() {
  hostEnv e;
  e.now = [] {
    return static_cast<Time>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
  };
  e.newTimer = [] { return std::make_unique<threadTimer>(); };
  // Nothing joins the detached thread, so the caller gets no signal when the task ends.
  e.spawn = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
  e.log = [](std::string_view line) {
    std::string s(line);
    // The break is appended to a copy so that the line and its break go out in one fputs call.
    s += '\n';
    std::fputs(s.c_str(), stderr);
  };
  e.text = &text::System::Default();
  e.uncapped = pacingUncapped();
  return e;
}

}  // namespace weft::ui
