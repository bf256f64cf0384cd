/*
 * Counts object visits and decoded bytes against the limits of one salvage; neither total is ever
 * reset.
 */
#include "salvage/salvage_budget.h"

namespace quenrift {

void SalvageBudget::SpendObjectVisit() {
  if (++visits_ > limits_.objectVisits) throw SalvageBudgetSpent();
}

bool SalvageBudget::SpendDecodedBytes(size_t bytes) {
  decoded_ += static_cast<int64_t>(bytes);
  return !DecodingSpent();
}

void DecodedData::write(unsigned char const* data, size_t length) {
  if (!budget_.SpendDecodedBytes(length)) throw SalvageBudgetSpent();
  if (keepAtMost_ == 0) return;
  // The subtraction cannot wrap: kept_ never outgrows keepAtMost_, as a chunk too long is refused
  // whole.
  if (length > keepAtMost_ - kept_.size()) throw std::length_error("more decoded data than is kept");
  kept_.append(reinterpret_cast<const char*>(data), length);
}

}  // namespace quenrift
