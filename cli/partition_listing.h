#pragma once

#include <cstdint>
#include <string>

#include "cli/json_writer.h"
#include "source/partition_table.h"

namespace quenrift {

// The partitions and unallocated stretches as probe prints them, one line each.
std::string PartitionTableText(const PartitionTable& table, uint32_t bytesPerSector);

// The same as the value of probe --json's "partitionTable".
void WritePartitionTableJson(const PartitionTable& table, JsonWriter& json);

}  // namespace quenrift
