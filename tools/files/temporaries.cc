#include "files/temporaries.h"

#include <array>
#include <atomic>
#include <cstring>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "output/temporary_file.h"

namespace tolvan::cli {

#if defined(_WIN32)

void RemoveTemporariesOnSignals() {}

void HoldEndingSignals() {}

void ReleaseEndingSignals() {}

bool ProcessIsEnding() { return false; }

std::size_t SweepDeadTemporaries(const std::string&) { return 0; }

#else

namespace {

// The signals that end the tool and whose handler removes the temporaries.
constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A path handed to open() is shorter than this on every system we run on
// (longer ones fail with ENAMETOOLONG before a file is made).
constexpr std::size_t kMaxPath = 4096;

// A slot of the table goes free -> filling (its thread copies the name) ->
// creating (the name is whole; the file is being created) -> live (the file
// exists) -> free again once the file is gone; or claimed, by the handler.
// Only the thread that holds a slot moves it on, with the signals held back
// from filling until it is live or free again, so the handler never meets a
// slot that its own thread left half-way.
enum SlotState : int { kFree, kFilling, kCreating, kLive, kClaimed };

std::array<std::atomic<int>, kMaxRegisteredTemporaries> g_states{};
// The names, each written only while its slot is filling.
char g_names[kMaxRegisteredTemporaries][kMaxPath];
// Set by the handler before it sweeps the table; no slot is taken after.
std::atomic<bool> g_closing{false};
// The signal mask of each thread before it took a slot: restored when the
// creation is over.
thread_local sigset_t t_saved_mask;

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// The process is ending by a signal on another thread: wait for it.
[[noreturn]] void WaitForTheEnd() {
  for (;;) pause();
}

// The table's side of every temporary file: its name is in the table from
// just before the file is created until the file is gone.
class TableOfTemporaries : public TemporaryFileObserver {
 public:
  int Creating(const char* path) noexcept override {
    const sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, &t_saved_mask);
    const std::size_t length = std::strlen(path);
    if (length >= kMaxPath) return -1;
    for (std::size_t slot = 0; slot < g_states.size(); ++slot) {
      int expected = kFree;
      if (!g_states[slot].compare_exchange_strong(expected, kFilling)) continue;
      // Taken before the look at g_closing, which the handler sets before it
      // looks at the slots: either it sees this slot, or this thread sees it
      // closing.
      if (g_closing.load()) {
        g_states[slot].store(kFree);
        WaitForTheEnd();
      }
      std::memcpy(g_names[slot], path, length + 1);
      g_states[slot].store(kCreating);
      return static_cast<int>(slot);
    }
    return -1;  // The table is full: this file goes unregistered.
  }

  void Created(int token, bool created) noexcept override {
    if (token >= 0) {
      g_states[static_cast<std::size_t>(token)].store(created ? kLive : kFree);
    }
    pthread_sigmask(SIG_SETMASK, &t_saved_mask, nullptr);
  }

  void Gone(int token) noexcept override {
    // A slot the handler claimed stays claimed: the process is ending.
    int expected = kLive;
    g_states[static_cast<std::size_t>(token)].compare_exchange_strong(expected,
                                                                      kFree);
  }
};

extern "C" void RemoveTemporariesAndEnd(int signal) {
  g_closing.store(true);
  for (std::size_t slot = 0; slot < g_states.size(); ++slot) {
    for (;;) {
      int seen = g_states[slot].load();
      // Another thread is between taking the slot and creating its file;
      // it holds this signal back, so it finishes in a moment.
      if (seen == kFilling || seen == kCreating) continue;
      if (seen == kLive &&
          g_states[slot].compare_exchange_strong(seen, kClaimed)) {
        unlink(g_names[slot]);
      }
      break;
    }
  }
  // End as the signal would have ended the process.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  // Lives as long as the process: the handler may run until its end.
  static TableOfTemporaries table;
  InstallTemporaryFileObserver(&table);

  struct sigaction action {};
  action.sa_handler = &RemoveTemporariesAndEnd;
  action.sa_mask = HandledSignals();
  for (const int signal : kSignals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;  // Ignored by whoever started us (nohup, a shell's &).
    }
    sigaction(signal, &action, nullptr);
  }
}

bool ProcessIsEnding() { return g_closing.load(); }

namespace {
// The mask of the thread before HoldEndingSignals.
thread_local sigset_t t_mask_before_hold;
}  // namespace

void HoldEndingSignals() {
  const sigset_t handled = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &handled, &t_mask_before_hold);
}

void ReleaseEndingSignals() {
  pthread_sigmask(SIG_SETMASK, &t_mask_before_hold, nullptr);
}

std::size_t SweepDeadTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  const std::string prefix =
      folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string& host = TemporaryHostId();
  const auto self = static_cast<unsigned long>(getpid());
  std::size_t removed = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string entry_host;
    unsigned long pid = 0;
    if (!ParseTemporaryName(entry->d_name, &entry_host, &pid) ||
        entry_host != host || pid == self || pid == 0) {
      continue;
    }
    const std::string path = prefix + entry->d_name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid()) {
      continue;
    }
    // Gone only when the system says there is no such process; a process
    // of another user (EPERM) is alive.
    const auto process = static_cast<pid_t>(pid);
    if (static_cast<unsigned long>(process) != pid) continue;
    if (kill(process, 0) == 0 || errno != ESRCH) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

#endif

}  // namespace tolvan::cli
