#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/carving_run.h"

namespace quenrift {

// Checks written documents on a thread of its own, so that most of the check
// is done while the carving pass is still writing. The thread that collects
// the verdicts checks what is still waiting as well. Each document is read
// back and checked by one thread; nothing else is shared.
class CheckWorker {
 public:
  using Check = std::function<CheckedPdf(const WrittenPdfFile&)>;

  explicit CheckWorker(Check check) : check_(std::move(check)) {}
  ~CheckWorker();
  CheckWorker(const CheckWorker&) = delete;
  CheckWorker& operator=(const CheckWorker&) = delete;

  // Queues a document; the worker starts with the first.
  void Add(const WrittenPdfFile& written);
  size_t added();

  // While held, the worker takes up no new document (a paused run).
  void Hold(bool held);

  // Checks one waiting document on the calling thread or, when none waits
  // (or the worker is held), waits a little for the worker. Returns how many
  // are checked so far.
  size_t Help();
  bool AllChecked();

  // Checks what is left, then gives the verdicts in the order the documents
  // were added; the worker is gone after it and the queue is empty again. A
  // fault met while checking is thrown here, on the collecting thread.
  std::vector<CheckedPdf> Take();

 private:
  void Work();
  // Takes the next document nobody has taken and checks it with the lock
  // released; false when none waits or the worker is held.
  bool CheckNext(std::unique_lock<std::mutex>& lock);
  void CheckAt(size_t index, const WrittenPdfFile& written);
  void Stop();

  Check check_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WrittenPdfFile> waiting_;
  std::vector<std::optional<CheckedPdf>> verdicts_;
  size_t next_ = 0;
  size_t checked_ = 0;
  bool held_ = false;
  bool stopping_ = false;
  std::exception_ptr fault_;
  std::thread worker_;
};

}  // namespace quenrift
