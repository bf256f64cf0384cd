#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <qpdf/Pipeline.hh>

namespace quenrift {

// Bounds of the salvage of one damaged PDF. Hostile input can name millions
// of objects or streams that inflate without end; the work is counted, and a
// salvage that would go beyond it writes nothing.
struct SalvageLimits {
  int64_t pages = 20000;                       // pages looked at
  int64_t objectVisits = 2000000;              // objects visited over all pages
  int64_t decodedBytes = int64_t{1} << 30;     // stream data decoded while checking
};

// Thrown once a salvage has done all the work its limits allow.
class SalvageBudgetSpent : public std::runtime_error {
 public:
  SalvageBudgetSpent() : std::runtime_error("the salvage ran out of its work") {}
};

// The work left to one salvage.
class SalvageBudget {
 public:
  explicit SalvageBudget(const SalvageLimits& limits) : limits_(limits) {}

  const SalvageLimits& limits() const { return limits_; }
  void SpendObjectVisit();
  // Counts decoded bytes; false once there were more than the limit allows.
  bool SpendDecodedBytes(size_t bytes);
  bool DecodingSpent() const { return decoded_ > limits_.decodedBytes; }

 private:
  SalvageLimits limits_;
  int64_t visits_ = 0;
  int64_t decoded_ = 0;
};

// Stream data decoded only to learn that it decodes: counted, then dropped.
// Refuses more once the budget is spent, which ends the decoding.
class CountingSink final : public Pipeline {
 public:
  explicit CountingSink(SalvageBudget& budget) : Pipeline("salvage check", nullptr), budget_(budget) {}
  void write(unsigned char const* data, size_t length) override;
  void finish() override {}

 private:
  SalvageBudget& budget_;
};

}  // namespace quenrift
