/*
 * Keeps the process's one composition device and the clients that draw through it. The device is
 * made lazily in device, torn down in lose, and flagged clients are redrawn from recompose when
 * the retry timer fires. Timing decisions go to compositionRetry, while the clock, timer, log and
 * device creation go through compositionSystem. A client's lost flag links these steps: it is set
 * when the device is lost or when the client asked while creation was blocked, and it is cleared
 * once recompose takes the client for a redraw.
 */
#include "weft/internal/win32/composition.h"

#include <algorithm>

namespace weft::win32 {

composition::~composition() = default;

composition::member* composition::find(compositionClient* c) {
  auto it = std::find_if(clients_.begin(), clients_.end(),
                         [c](const member& m) { return m.client == c; });
  return it == clients_.end() ? nullptr : &*it;
}

void composition::join(compositionClient* c) {
  // Null clients and clients already joined are ignored, so each client appears at most once.
  if (c && !find(c)) clients_.push_back({c, false});
}

void composition::leave(compositionClient* c) {
  std::erase_if(clients_, [c](const member& m) { return m.client == c; });
}

compositionDevice* composition::device(compositionClient* asking) {
  if (device_) return device_.get();
  const int64_t now = system_.now();
  if (retry_.mayCreate(now)) {
    // The new id is id_ + 1, but id_ only advances on success, so an attempt that fails reuses the
    // same id.
    auto made = system_.create(id_ + 1);
    if (made && *made) {
      ++id_;
      device_ = std::move(*made);
      retry_.created();
      if (device_->software())
        system_.log("weft: DirectComposition draws with WARP, without the GPU");
      return device_.get();
    }
    retry_.failed(now);
    system_.log("weft: no DirectComposition: " +
                (made ? std::string("no device") : made.error().Message()));
  }
  // Blocked: the asking client draws once creation may be tried again.
  if (member* m = find(asking)) {
    m->lost = true;
    arm(retry_.composeAt);
  }
  return nullptr;
}

void composition::arm(int64_t at) {
  // An earlier armed time wins. If the timer is armed for 3000, a request for 5000 returns at
  // once, while a request for 2000 re-arms.
  if (retry_.retryAt != 0 && retry_.retryAt <= at) return;
  retry_.retryAt = at;
  system_.setTimer(std::max<int64_t>(at - system_.now(), 0));
}

void composition::removed(uint64_t id) {
  // Older devices' ids no longer match id_, so their late removal reports do nothing.
  if (device_ && id == id_) lose(base::Error::New("the GPU device was removed"));
}

void composition::lose(const base::Error& why) {
  if (!device_) return;
  system_.log("weft: DirectComposition failed, starting over: " + why.Message());
  for (member& m : clients_) {
    m.client->freeCompositor();
    m.lost = true;
  }
  if (device_->removed()) device_->invalidateLease();
  device_.reset();
  const int64_t before = retry_.retryAt;
  const int64_t at = retry_.lost(system_.now());
  if (before == 0 || at < before) system_.setTimer(std::max<int64_t>(at - system_.now(), 0));
}

void composition::recompose() {
  system_.killTimer();
  const int64_t now = system_.now();
  // While creation is still blocked, fire returns composeAt and the timer is re-armed for the time
  // that remains. The lost flags stay set for the later call.
  if (const int64_t at = retry_.fire(now); at != 0) {
    system_.setTimer(std::max<int64_t>(at - now, 0));
    return;
  }
  // Redrawing may lose the device again and change the list: take it first.
  std::vector<compositionClient*> due;
  for (member& m : clients_) {
    if (m.lost) {
      m.lost = false;
      due.push_back(m.client);
    }
  }
  for (compositionClient* c : due) {
    if (find(c)) c->redraw();
  }
}

}  // namespace weft::win32
