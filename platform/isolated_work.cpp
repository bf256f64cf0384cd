#include "platform/isolated_work.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUENRIFT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENRIFT_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QUENRIFT_ADDRESS_SANITIZER
// The sanitizer runtime's allocator interface; GCC ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                              void (*onRelease)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* block);
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace quenrift {
namespace {

// How the child tells the parent why it left, beside a signal.
constexpr int kOutOfMemoryStatus = 120;
constexpr int kFailedStatus = 121;

// How often the parent asks whether to stop while the child works: only how
// soon a stop takes effect, never what the work finds.
constexpr int kStopPollMilliseconds = 50;
constexpr size_t kReadChunk = 64 * 1024;

// The data segment the program holds now, in bytes, as the kernel counts it
// against RLIMIT_DATA; nothing when /proc cannot tell.
std::optional<int64_t> DataSegmentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) != 0) continue;
    try {
      return std::stoll(line.substr(7)) * 1024;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

[[noreturn]] void LeaveOutOfMemory() { _exit(kOutOfMemoryStatus); }

#ifdef QUENRIFT_ADDRESS_SANITIZER
// The sanitizer reserves terabytes of address space and dies on its own when
// a mapping fails, so no rlimit can bound the child's memory; its allocator
// tells every allocation and release instead, and the child leaves once what
// it holds passes the limit.
int64_t liveBytesLimit = 0;
int64_t liveBytes = 0;

void CountAllocation(const volatile void*, size_t bytes) {
  liveBytes += static_cast<int64_t>(bytes);
  if (liveBytes > liveBytesLimit) LeaveOutOfMemory();
}
void CountRelease(const volatile void* block) {
  if (__sanitizer_get_ownership(block)) liveBytes -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

void LimitMemory(int64_t bytes, std::optional<int64_t>) {
  liveBytesLimit = bytes;
  __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
}
#else
// The child starts with the parent's data segment (a window's threads and
// caches): the limit is on what it adds. Without /proc to tell the start, no
// limit is set rather than one that might refuse every allocation.
void LimitMemory(int64_t bytes, std::optional<int64_t> dataAtFork) {
  if (!dataAtFork) return;
  const auto most = static_cast<rlim_t>(*dataAtFork + bytes);
  const rlimit limit{most, most};
  setrlimit(RLIMIT_DATA, &limit);
}
#endif

// A processor-time limit ends the child with SIGXCPU, and a second later
// with SIGKILL should it catch that; it leaves no core file behind.
void LimitProcessorTime(int64_t seconds) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const auto soft = static_cast<rlim_t>(std::max<int64_t>(seconds, 1));
  const rlimit limit{soft, soft + 1};
  setrlimit(RLIMIT_CPU, &limit);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Runs in the child: the work and its answer, then _exit, so that no exit
// handler, static destructor or buffered output of the parent's runs here.
[[noreturn]] void RunChild(const IsolatedWork& work, const IsolationLimits& limits, std::optional<int64_t> dataAtFork,
                           UniqueFd answer) {
  LimitProcessorTime(limits.processorSeconds);
  LimitMemory(limits.memoryBytes, dataAtFork);
  std::set_new_handler(LeaveOutOfMemory);
  int status = kFailedStatus;
  try {
    if (WriteAll(answer.get(), work({}))) status = 0;
  } catch (const std::bad_alloc&) {
    status = kOutOfMemoryStatus;
  } catch (...) {
  }
  _exit(status);
}

// SIGXCPU is the soft processor limit; SIGKILL is its hard one only when the
// child used that time (the parent's own kill is told apart before it; the
// system's out-of-memory killer sends the same signal).
IsolatedResult EndOf(int status, const rusage& used, int64_t processorSeconds) {
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case 0: return {IsolatedEnd::Finished, 0, {}};
      case kOutOfMemoryStatus: return {IsolatedEnd::OutOfMemory, 0, {}};
      default: return {IsolatedEnd::Failed, 0, {}};
    }
  }
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  const int64_t usedSeconds = int64_t{used.ru_utime.tv_sec} + used.ru_stime.tv_sec;
  if (signal == SIGXCPU || (signal == SIGKILL && usedSeconds >= processorSeconds)) {
    return {IsolatedEnd::OutOfTime, 0, {}};
  }
  return {IsolatedEnd::Failed, signal, {}};
}

// The parent's side: the answer as it comes, at most limits.mostMessageBytes
// of it, while stopped is asked between reads.
class ChildWatch {
 public:
  ChildWatch(pid_t child, UniqueFd answer) : child_(child), answer_(std::move(answer)) {}
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;
  // A child not waited for is killed and reaped: no path leaves it running.
  ~ChildWatch() {
    if (child_ > 0) Kill();
  }

  IsolatedResult Wait(const IsolationLimits& limits, const std::function<bool()>& stopped) {
    std::vector<uint8_t> message;
    std::array<uint8_t, kReadChunk> chunk;
    while (true) {
      if (stopped && stopped()) return Killed(IsolatedEnd::Stopped);
      pollfd ready{answer_.get(), POLLIN, 0};
      const int polled = poll(&ready, 1, kStopPollMilliseconds);
      if (polled < 0 && errno != EINTR) return Killed(IsolatedEnd::Failed);
      if (polled <= 0) continue;
      const ssize_t got = read(answer_.get(), chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Killed(IsolatedEnd::Failed);
      if (got == 0) break;
      if (static_cast<int64_t>(message.size()) + got > limits.mostMessageBytes) return Killed(IsolatedEnd::Failed);
      message.insert(message.end(), chunk.begin(), chunk.begin() + got);
    }
    rusage used{};
    const int status = Reap(&used);
    IsolatedResult result = EndOf(status, used, limits.processorSeconds);
    if (result.end == IsolatedEnd::Finished) result.message = std::move(message);
    return result;
  }

 private:
  IsolatedResult Killed(IsolatedEnd end) {
    Kill();
    return {end, 0, {}};
  }
  void Kill() {
    kill(child_, SIGKILL);
    Reap();
  }
  int Reap(rusage* used = nullptr) {
    int status = 0;
    while (wait4(child_, &status, 0, used) < 0 && errno == EINTR) {
    }
    child_ = -1;
    return status;
  }

  pid_t child_;
  UniqueFd answer_;
};

}  // namespace

IsolatedResult RunIsolated(const IsolatedWork& work, const IsolationLimits& limits,
                           const std::function<bool()>& stopped) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {IsolatedEnd::Failed, 0, {}};
  UniqueFd answerIn(ends[0]);
  UniqueFd answerOut(ends[1]);
  const std::optional<int64_t> dataAtFork = DataSegmentBytes();
  const pid_t child = fork();
  if (child < 0) return {IsolatedEnd::Failed, 0, {}};
  if (child == 0) {
    answerIn.Reset();
    RunChild(work, limits, dataAtFork, std::move(answerOut));
  }
  answerOut.Reset();
  ChildWatch watch(child, std::move(answerIn));
  return watch.Wait(limits, stopped);
}

}  // namespace quenrift
