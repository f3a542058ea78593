#include "Loop.h"

#include <thread>

namespace host {

namespace {
std::chrono::microseconds Period(const Timer& t) {
  return std::chrono::microseconds(static_cast<long long>(t.period) * 1000000 / 60);
}
}  // namespace

void RunFor(PluginDriver& driver, std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    Clock::time_point next = end;
    for (const Timer& t : TheHost().timers) {
      if (t.active && t.due < next) next = t.due;
    }
    std::this_thread::sleep_until(next);
    if (next >= end && Clock::now() >= end) return;
    // Index loop: a tick may add timers.
    for (std::size_t i = 0; i < TheHost().timers.size(); ++i) {
      Timer& t = TheHost().timers[i];
      if (!t.active || t.due > Clock::now()) continue;
      t.due += Period(t);
      if (t.due < Clock::now()) t.due = Clock::now() + Period(t);  // late: no burst of ticks
      if (TheHost().lifecycle == Lifecycle::kStarted) {
        ++t.ticks;
        driver.Timer(i + 1);
      }
    }
  }
}

}  // namespace host
