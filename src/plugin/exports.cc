// The two exported functions, and the library start-up that creates the
// application object.
#include <cstring>
#include <mutex>
#include <new>

#include "model/run_state.h"
#include "plugin/app.h"
#include "plugin/run.h"
#include "plugin/version.h"
#include "tolvan/tolvan.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tolvan {
namespace {

// The module-wide run state of the exports: one run at a time.
RunState& ModuleRunState() {
  static RunState state;
  return state;
}

// Held by each export for its whole call, so that calls from several threads
// of a host run one after another instead of mixing their runs in the one
// state. Only the exports take it: the run function itself, which the tool
// calls from many threads with a state per run, takes none.
std::mutex g_export_lock;

// Takes `lock`; false when the system refuses (std::system_error), which
// must not leave the library.
bool TakeExportLock(std::unique_lock<std::mutex>& lock) noexcept {
  try {
    lock.lock();
    return true;
  } catch (...) {
    return false;
  }
}

CTolvanApp* g_app = nullptr;

#if !defined(_WIN32)
// A fork of the host waits for a running export and takes the lock, so that
// the child gets the lock free (and the run state whole) however many
// threads the host has; parent and child each release it after the fork.
// The handlers run on the forking thread, which holds the lock from the one
// to the other (the same thread goes on in the child).
// Set by the forking thread while it holds the lock for the fork; read and
// cleared only by that thread, under the lock.
bool g_held_for_fork = false;

extern "C" void TakeExportLockBeforeFork() noexcept {
  std::unique_lock<std::mutex> lock(g_export_lock, std::defer_lock);
  if (!TakeExportLock(lock)) return;
  lock.release();
  g_held_for_fork = true;
}
extern "C" void ReleaseExportLockAfterFork() noexcept {
  if (!g_held_for_fork) return;
  g_held_for_fork = false;
  g_export_lock.unlock();
}

void MakeExportLockForkSafe() {
  // Without the handlers (the system refused them, ENOMEM) a fork during a
  // run leaves the child's lock taken, as any mutex of a forking host.
  pthread_atfork(&TakeExportLockBeforeFork, &ReleaseExportLockAfterFork,
                 &ReleaseExportLockAfterFork);
}
#endif

}  // namespace

CTolvanApp* TheApp() { return g_app; }

}  // namespace tolvan

#if defined(_WIN32)
// The application object is created when the DLL is loaded into a process;
// nothing else is done at load time.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    tolvan::g_app = new (std::nothrow) CTolvanApp();
    return tolvan::g_app != nullptr ? TRUE : FALSE;
  }
  if (reason == DLL_PROCESS_DETACH) {
    delete tolvan::g_app;
    tolvan::g_app = nullptr;
  }
  return TRUE;
}
#else
namespace {
// The shared object's counterpart of the DLL entry point.
__attribute__((constructor)) void CreateApplication() {
  tolvan::g_app = new (std::nothrow) CTolvanApp();
  tolvan::MakeExportLockForkSafe();
}
__attribute__((destructor)) void DestroyApplication() {
  delete tolvan::g_app;
  tolvan::g_app = nullptr;
}
}  // namespace
#endif

extern "C" TOLVAN_EXPORT int TOLVAN_CALL QRVGradeMain(const char* inputPath,
                                                      const char* outputPath,
                                                      int writeReport) {
  std::unique_lock<std::mutex> lock(tolvan::g_export_lock, std::defer_lock);
  if (!tolvan::TakeExportLock(lock)) return tolvan::kRunFailedInLibrary;
  // RunGradeMain lets no exception out: running out of memory returns 0.
  return tolvan::RunGradeMain(inputPath, outputPath, writeReport != 0,
                              &tolvan::ModuleRunState());
}

extern "C" TOLVAN_EXPORT int TOLVAN_CALL QRVGradeVersion(char* buffer) {
  std::unique_lock<std::mutex> lock(tolvan::g_export_lock, std::defer_lock);
  // The banner is a constant: without the lock it is copied all the same.
  tolvan::TakeExportLock(lock);
  if (buffer != nullptr) {
    std::memcpy(buffer, tolvan::kBanner, sizeof tolvan::kBanner);
  }
  return tolvan::kInterfaceLevel;
}
