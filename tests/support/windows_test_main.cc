// main() of the GoogleTest programs of a Windows build, in place of
// GoogleTest's own.
//
// Thread-safe on Windows, GoogleTest gives each thread that first touches
// its per-thread data a thread of its own that waits for it to end; the main
// thread's one would start as the last test ends, just before the process
// exits. A 32-bit process under Wine that exits while one of its threads is
// still starting now and then dies of a segmentation fault in Wine's signal
// handling, after the program has done all its work, and the test fails.
// So that no thread is still starting when the process exits, the main
// thread's waiting thread is started here, before the tests, and the tests
// run once it is running.
#include <atomic>
#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::atomic<int> threads_started{0};

// The loader calls it in each new thread once the thread runs, before the
// thread's own function.
void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) threads_started.fetch_add(1);
}

}  // namespace

// A TLS callback of the program: the loader calls the callbacks of the
// .CRT$XL* sections.
extern "C" {
extern const PIMAGE_TLS_CALLBACK tolvan_count_thread_start;
__attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK tolvan_count_thread_start = CountThreadStart;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int before = threads_started.load();
  {
    // The first use of the per-thread data (the trace stack) on this
    // thread starts the thread that waits for it.
    SCOPED_TRACE("start");
  }
  // (Ten seconds at most: a thread that does not start at all is not
  // this program's to wait for.)
  for (int waited = 0; threads_started.load() == before && waited < 10000;
       ++waited) {
    Sleep(1);
  }
  return RUN_ALL_TESTS();
}
