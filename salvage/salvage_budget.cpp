#include "salvage/salvage_budget.h"

namespace quenrift {

void SalvageBudget::SpendObjectVisit() {
  if (++visits_ > limits_.objectVisits) throw SalvageBudgetSpent();
}

bool SalvageBudget::SpendDecodedBytes(size_t bytes) {
  decoded_ += static_cast<int64_t>(bytes);
  return !DecodingSpent();
}

void CountingSink::write(unsigned char const* /*data*/, size_t length) {
  if (!budget_.SpendDecodedBytes(length)) throw SalvageBudgetSpent();
}

}  // namespace quenrift
