#include "source/partition_table.h"

namespace quenrift {

// Built without The Sleuth Kit's library: no partition table is read, and a
// whole disk is probed and rescued as one medium.
std::optional<PartitionTable> ReadPartitionTable(Volume&, uint32_t) { return std::nullopt; }

}  // namespace quenrift
