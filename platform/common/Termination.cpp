/*
 * Runs the hook at most once, from exit or a stop handler, whichever comes first; the first
 * install registers both, and later installs only replace the hook.
 */
#include "platform/common/Termination.h"

#include <atomic>
#include <cstdlib>

#include "platform/System.h"

namespace tsp {

namespace {

std::atomic<void (*)()> gHook{nullptr};
std::atomic<bool> gRan{false};

void AtExit() { termination::RunHookOnce(); }

}  // namespace

void termination::RunHookOnce() {
  // The exchange lets only the first caller through, so exit after a stop request does not run the
  // hook again.
  if (gRan.exchange(true)) return;
  if (void (*hook)() = gHook.load()) hook();
}

void InstallTerminationHook(void (*hook)()) {
  static std::atomic<bool> installed{false};
  gHook.store(hook);
  if (installed.exchange(true)) return;
  std::atexit(AtExit);
  termination::InstallStopHandlers();
}

}  // namespace tsp
