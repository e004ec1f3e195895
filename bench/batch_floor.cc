// The file system's floor for `tolvan batch` (Linux): what writing COUNT
// files of BYTES bytes each into one folder costs without any conversion,
// in the ways batch can write them, with THREADS threads:
//   create   each file created by its name, written and closed (no flush);
//   folders  the same, each thread in a folder of its own;
//   batch    what batch does: each file a temporary file without a name
//            (O_TMPFILE), written, its write-out started
//            (sync_file_range), then one syncfs, then every file linked to
//            its name from one thread, then one more syncfs for the names.
// Each way starts in an empty folder, after a sync; the times are wall
// times of the steps.
//
// Usage: batch_floor DIR [COUNT] [BYTES] [THREADS]  (defaults 10000 7800 8)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void WriteAll(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    Die("write");
  }
}

// Runs `work(i)` for i in [0, count) on `threads` threads.
template <typename Work>
void OnThreads(std::size_t count, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i; (i = next++) < count;) work(i, t);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// An empty folder `path`, opened.
int FreshFolder(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path);
  sync();
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Die("open folder");
  return fd;
}

// Built by appending (GCC 12 at -O3 warns wrongly about `"a" + string`).
std::string NameOf(std::size_t i) {
  std::string name = "f";
  name.append(std::to_string(i)).append(".grd");
  return name;
}

std::string ThreadFolder(unsigned t) {
  std::string name = "t";
  name.append(std::to_string(t));
  return name;
}

// Creates, writes and closes `count` files by their names in `path` (in a
// folder per thread when `per_thread`), then syncs them; prints the times.
void CreateByName(const fs::path& path, const char* label, std::size_t count,
                  unsigned threads, bool per_thread, const std::string& bytes) {
  const int folder = FreshFolder(path);
  if (per_thread) {
    for (unsigned t = 0; t < threads; ++t) {
      mkdirat(folder, ThreadFolder(t).c_str(), 0777);
    }
  }
  const Clock::time_point start = Clock::now();
  OnThreads(count, threads, [&](std::size_t i, unsigned t) {
    std::string name;
    if (per_thread) name.append(ThreadFolder(t)).append("/");
    name.append(NameOf(i));
    const int fd = openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Die("create");
    WriteAll(fd, bytes);
    close(fd);
  });
  const double written = Since(start);
  syncfs(folder);
  std::printf("%s %.3f s, then syncfs %.3f s\n", label, written,
              Since(start) - written);
  close(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: batch_floor DIR [COUNT] [BYTES] [THREADS]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::size_t count =
      argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
  const std::size_t size = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 7800;
  const unsigned threads =
      argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 8;
  const std::string bytes(size, 'x');
  // The batch way holds every file open until it is linked.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count + 64) {
      std::fprintf(stderr, "batch_floor: at most %lu descriptors\n",
                   static_cast<unsigned long>(limit.rlim_cur));
      return 2;
    }
  }
  std::printf("%zu files of %zu bytes, %u thread(s)\n", count, size, threads);

  CreateByName(root / "create", "create: ", count, threads, false, bytes);
  CreateByName(root / "folders", "folders:", count, threads, true, bytes);
  {
    const int folder = FreshFolder(root / "batch");
    std::vector<int> files(count, -1);
    Clock::time_point start = Clock::now();
    OnThreads(count, threads, [&](std::size_t i, unsigned) {
      const int fd =
          openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
      if (fd < 0) Die("O_TMPFILE");
      WriteAll(fd, bytes);
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      files[i] = fd;
    });
    const double written = Since(start);
    start = Clock::now();
    syncfs(folder);
    const double synced = Since(start);
    start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      if (linkat(files[i], "", folder, NameOf(i).c_str(), AT_EMPTY_PATH) != 0) {
        Die("linkat");
      }
      close(files[i]);
    }
    const double linked = Since(start);
    start = Clock::now();
    syncfs(folder);
    std::printf(
        "batch:   temporaries %.3f s, syncfs %.3f s, names %.3f s, syncfs "
        "%.3f s\n",
        written, synced, linked, Since(start));
    close(folder);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
