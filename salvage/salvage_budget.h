#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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

  void SpendObjectVisit();
  // Counts decoded bytes; false once there were more than the limit allows.
  bool SpendDecodedBytes(size_t bytes);
  bool DecodingSpent() const { return decoded_ > limits_.decodedBytes; }

 private:
  SalvageLimits limits_;
  int64_t visits_ = 0;
  int64_t decoded_ = 0;
};

// Where decoded stream data goes: counted against the budget, and kept up to
// keepAtMost bytes (none: decoded only to learn that it decodes). Refuses
// more than it may keep or than the budget allows, which ends the decoding
// as a failure; a bomb of a stream is never held whole.
class DecodedData final : public Pipeline {
 public:
  DecodedData(SalvageBudget& budget, size_t keepAtMost)
      : Pipeline("salvage check", nullptr), budget_(budget), keepAtMost_(keepAtMost) {}
  void write(unsigned char const* data, size_t length) override;
  void finish() override {}

  const std::string& kept() const { return kept_; }

 private:
  SalvageBudget& budget_;
  size_t keepAtMost_;
  std::string kept_;
};

}  // namespace quenrift
