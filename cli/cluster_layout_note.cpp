/*
 * Words the notes on cluster sizes that are shown to the user, turning sector counts into bytes
 * with the sector size passed in.
 */
#include "cli/cluster_layout_note.h"

namespace quenrift {
namespace {

// Whole multiples of 1024 are shortened: 4096 gives "4K", while 512 stays "512".
std::string SizeText(uint64_t bytes) {
  return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + "K" : std::to_string(bytes);
}

}  // namespace

std::string InferredLayoutNote(const InferredClusters& layout, uint32_t bytesPerSector) {
  // Widened to 64 bits before the multiplication, which could wrap in 32.
  return "clusters of " + SizeText(uint64_t{layout.sectorsPerCluster} * bytesPerSector) +
         " beginning at sector " + std::to_string(layout.alignment) + " modulo " +
         std::to_string(layout.sectorsPerCluster) + ", as " + std::to_string(layout.agreeing) + " of " +
         std::to_string(layout.counted) + " file starts agree";
}

std::optional<std::string> ClusterSizeWarning(uint32_t chosenSectorsPerCluster, uint32_t mediumSectorsPerCluster,
                                              uint32_t bytesPerSector, const std::string& foundBy) {
  // Equal or smaller sizes pass: with 8 sectors on the medium, 8 gives nothing and 16 warns.
  if (chosenSectorsPerCluster <= mediumSectorsPerCluster) return std::nullopt;
  return "warning: --cluster " + SizeText(uint64_t{chosenSectorsPerCluster} * bytesPerSector) +
         " is larger than the " + SizeText(uint64_t{mediumSectorsPerCluster} * bytesPerSector) +
         " clusters " + foundBy + "; files that begin inside such a cluster will be missed";
}

}  // namespace quenrift
