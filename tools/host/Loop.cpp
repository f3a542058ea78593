/*
 * Runs the host's single-threaded main loop: the main window, a count of dispatched sender
 * messages, and a timer scheduler that waits inside message dispatch until the next timer is due.
 * PumpMessages is where this file dispatches and counts messages, and both WaitForMessages and
 * RunFor call it. RunFor reads the timers from TheHost().timers and ticks them through the driver.
 */
#include "Loop.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

tsp::WindowHandle gMainWindow = 0;
// The number of sender messages dispatched since the host started; only PumpMessages adds to it.
std::size_t gReceived = 0;

std::intptr_t MainWindowProc(tsp::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  if (message == tsp::kWmSysCommand && wParam == tsp::kScRestore) {
    tsp::ShowMinimised(window, false);
    return 0;
  }
  return tsp::DefaultWindowProc(window, message, wParam, lParam);
}

// Dispatches until `end`, in slices so that a message is never kept waiting.
void PumpUntil(Clock::time_point end) {
  for (;;) {
    // Rounded up, so 0.3 ms left becomes a 1 ms wait rather than 0, which would spin without
    // sleeping until the end.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    PumpMessages(left);
  }
}

}  // namespace

tsp::WindowHandle CreateMainWindow() {
  constexpr char kClass[] = "illustrator";
  tsp::ModuleId module = tsp::MainModule();
  tsp::RegisterWindowClass(module, kClass, &MainWindowProc);
  gMainWindow = tsp::CreateMessageWindow(module, kClass, "Tessaline Host");
  if (gMainWindow != 0) tsp::SetForegroundWindow(gMainWindow);
  return gMainWindow;
}

tsp::WindowHandle MainWindow() { return gMainWindow; }

std::size_t PumpMessages(std::chrono::milliseconds wait) {
  std::size_t n = tsp::DispatchWindowMessages(wait);
  gReceived += n;
  return n;
}

std::size_t MessagesReceived() { return gReceived; }

bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  while (gReceived < count) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    PumpMessages(left);
  }
  return true;
}

void RunFor(PluginDriver& driver, std::chrono::milliseconds duration) {
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    Clock::time_point next = end;
    for (const Timer& t : TheHost().timers) {
      if (t.active && t.due < next) next = t.due;
    }
    PumpUntil(next);
    // Returns only when no timer fell due before the end and the end has passed; otherwise the due
    // timers are ticked and the wait starts again.
    if (next >= end && Clock::now() >= end) return;
    // Index loop: a tick may add timers.
    for (std::size_t i = 0; i < TheHost().timers.size(); ++i) {
      // The timer is fetched again on each pass and not touched after driver.Timer, since a tick
      // that adds a timer can move the vector.
      Timer& t = TheHost().timers[i];
      if (!t.active || t.due > Clock::now()) continue;
      // With a 100 ms interval, due at 0 and the time now 350: due becomes 100, which is still
      // past, so it moves to 450 and the timer gets one tick, not four.
      t.due += t.Interval();
      if (t.due < Clock::now()) t.due = Clock::now() + t.Interval();  // late: no burst of ticks
      if (TheHost().lifecycle == Lifecycle::kStarted) {
        ++t.ticks;
        // Timer handles are positions counted from 1. Before startup or after shutdown the tick is
        // skipped, but the due time still moves on.
        driver.Timer(i + 1);
      }
    }
  }
}

}  // namespace host
