// The packer's progress line for a terminal: one line redrawn in place with
// the bytes and files read, the reading rate, how far the output shrinks and
// an estimate of the time left. Used from the packing thread only; the caller
// decides whether a line is wanted at all (a terminal, no --quiet).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/lumio-pack/pack.h"

namespace lumio::pack {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressLine(std::FILE* out, std::function<Clock::time_point()> now = Clock::now);

  // Redraws the line, at most five times a second.
  void Update(const PackProgress& p);
  // Draws the last state reported and ends the line; nothing when nothing was drawn.
  void Finish();

  // The line's text for state `p` reached `elapsed` seconds after the start;
  // `done` ends it with the time taken instead of the time left.
  static std::string Format(const PackProgress& p, double elapsed, bool done = false);

 private:
  std::FILE* out_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  Clock::time_point drawn_{};
  PackProgress last_;
  bool any_ = false;
};

}  // namespace lumio::pack
