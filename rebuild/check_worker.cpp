/*
 * Runs a check function over a queue of documents, on a worker thread and on whichever thread
 * calls Help or Take. waiting_ and verdicts_ grow together and next_ hands out each index once, so
 * verdicts keep the order of adding whoever finishes first. mutex_ guards the queue and its
 * counters but is released during a check. Take ends a round and resets the state for another.
 */
#include "rebuild/check_worker.h"

#include <chrono>
#include <system_error>

namespace quenrift {

CheckWorker::~CheckWorker() { Stop(); }

void CheckWorker::Add(const WrittenPdfFile& written) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(written);
    verdicts_.emplace_back();
  }
  changed_.notify_all();
  if (worker_.joinable()) return;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the collecting thread checks everything itself.
  }
}

void CheckWorker::Hold(bool held) {
  {
    const std::lock_guard lock(mutex_);
    held_ = held;
  }
  changed_.notify_all();
}

size_t CheckWorker::added() {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

bool CheckWorker::AllChecked() {
  const std::lock_guard lock(mutex_);
  return checked_ == waiting_.size();
}

size_t CheckWorker::Help() {
  std::unique_lock lock(mutex_);
  if (CheckNext(lock)) return checked_;
  // Short waits, so the caller can report progress and see a pause or a stop.
  const size_t before = checked_;
  // Only a finished check ends the wait early; a waking from Add or Hold goes back to waiting.
  changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return checked_ != before; });
  return checked_;
}

std::vector<CheckedPdf> CheckWorker::Take() {
  // While held, CheckNext refuses every document, so the loop below would never end with some
  // still waiting.
  Hold(false);
  while (!AllChecked()) Help();
  Stop();
  std::vector<CheckedPdf> verdicts;
  const std::exception_ptr fault = fault_;
  for (std::optional<CheckedPdf>& verdict : verdicts_) {
    if (verdict) verdicts.push_back(std::move(*verdict));
  }
  waiting_.clear();
  verdicts_.clear();
  next_ = 0;
  checked_ = 0;
  // Left true, it would make the worker started by the next Add return at once.
  stopping_ = false;
  fault_ = nullptr;
  if (fault) std::rethrow_exception(fault);
  return verdicts;
}

void CheckWorker::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (!held_ && next_ < waiting_.size()); });
    if (stopping_) return;
    CheckNext(lock);
  }
}

bool CheckWorker::CheckNext(std::unique_lock<std::mutex>& lock) {
  if (held_ || next_ >= waiting_.size()) return false;
  const size_t index = next_++;
  // Copied, because an Add during the unlocked check may reallocate waiting_.
  const WrittenPdfFile written = waiting_[index];
  lock.unlock();
  CheckAt(index, written);
  lock.lock();
  return true;
}

void CheckWorker::CheckAt(size_t index, const WrittenPdfFile& written) {
  std::optional<CheckedPdf> verdict;
  std::exception_ptr fault;
  try {
    verdict = check_(written);
  } catch (...) {
    fault = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    verdicts_[index] = std::move(verdict);
    if (fault && !fault_) fault_ = fault;
    // Counted after a fault too, or AllChecked would never become true.
    ++checked_;
  }
  changed_.notify_all();
}

void CheckWorker::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

}  // namespace quenrift
