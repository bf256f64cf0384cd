#include "source/scan_parameters.h"

#include <algorithm>

#include "source/cluster_size.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


bool HasItem(const ChoiceList& list) {
  return list.itemIndex >= 0 && list.itemIndex < static_cast<int>(list.entries.size());
}

}  // namespace

ScanParameters::ScanParameters(SourceVolume& source, Prompter& prompter) : source_(source), prompter_(prompter) {
  for (const TextSlot slot : {kTextReasonDeleted, kTextReasonFormatted, kTextReasonRepartitioned}) {
    reasonList.entries.push_back(Text(slot));
  }
  // The window starts with the first reason chosen.
  reasonList.itemIndex = kReasonDeleted;
  fileSystemList.entries = {"FAT", "FAT32", "NTFS", "OTHER"};
  clusterSizeList.entries = {"512", "1K", "2K", "4K", "8K", "16K", "32K"};
}

void ScanParameters::ShowOpenedSource(bool recognised) {
  // An unrecognised source leaves the lists as they were: locked after a
  // recognised one until the user picks a reason.
  if (recognised) {
    reasonList.itemIndex = kReasonDeleted;
    SetListsEnabled(false);
  } else {
    reasonList.itemIndex = kReasonRepartitioned;
  }
  const VolumeGeometry& geometry = source_.activeGeometry;
  ShowFileSystem(geometry.fsKind);
  SelectClusterSizeItem(geometry.sectorsPerCluster);
  scanFirstText = "0";
  scanLastText = std::to_string(geometry.lastSector);
  totalSectorsText = Text(kTextTotalSectors) + std::to_string(geometry.lastSector + 1);
}

void ScanParameters::SelectClusterSizeItem(uint32_t sectorsPerCluster) {
  clusterSizeList.itemIndex = quenrift::SelectClusterSizeItem(sectorsPerCluster, source_.activeGeometry.bytesPerSector);
}

void ScanParameters::ChooseClusterSize() {
  source_.activeGeometry.alignOffset = -1;
  source_.activeGeometry.sectorsPerCluster = SectorsPerClusterShown();
}

uint32_t ScanParameters::SectorsPerClusterShown() const {
  const VolumeGeometry& geometry = source_.activeGeometry;
  if (!HasItem(clusterSizeList)) return geometry.sectorsPerCluster;
  return SectorsPerClusterForItem(clusterSizeList.itemIndex, geometry.bytesPerSector);
}

void ScanParameters::ChooseFileSystem() {
  VolumeGeometry& geometry = source_.activeGeometry;
  const VolumeGeometry& detected = source_.detectedGeometry;
  // A quick format writes the file system it replaces with the geometry it
  // had, almost always: the boot sector on the volume tells it better than a
  // default for the volume's size.
  if (detected.fsKind != kFsOther && fileSystemList.itemIndex == detected.fsKind) {
    geometry.sectorsPerCluster = detected.sectorsPerCluster;
    geometry.alignOffset = detected.alignOffset;
    SelectClusterSizeItem(geometry.sectorsPerCluster);
    return;
  }
  geometry.alignOffset = -1;
  std::optional<uint32_t> sectorsPerCluster;
  switch (fileSystemList.itemIndex) {
    case kFsFat: sectorsPerCluster = DefaultFatSectorsPerCluster(geometry.lastSector); break;
    case kFsFat32: sectorsPerCluster = DefaultFat32SectorsPerCluster(geometry.lastSector); break;
    case kFsNtfs: sectorsPerCluster = 8; break;
    case kFsOther: sectorsPerCluster = 1; break;
    default: break;
  }
  // A volume past the end of the table keeps the cluster size it had.
  if (sectorsPerCluster) geometry.sectorsPerCluster = *sectorsPerCluster;
  SelectClusterSizeItem(geometry.sectorsPerCluster);
}

void ScanParameters::ChooseReason() {
  if (!HasItem(reasonList)) return;
  if (reasonList.itemIndex == kReasonDeleted) {
    if (source_.detectedGeometry.fsKind != kFsOther) {
      source_.activeGeometry = source_.detectedGeometry;
      SetListsEnabled(false);
      ShowFileSystem(source_.activeGeometry.fsKind);
      SelectClusterSizeItem(source_.activeGeometry.sectorsPerCluster);
      return;
    }
    // Without a known file system there are no probed values to stand on.
    prompter_.Show(Notice::FileSystemUnknown, "");
    reasonList.itemIndex = kReasonFormatted;
  }
  SetListsEnabled(true);
  ShowFileSystem(source_.activeGeometry.fsKind);
  ChooseFileSystem();
}

void ScanParameters::ShowFileSystem(uint8_t fsKind) { fileSystemList.itemIndex = std::min<int>(fsKind, kFsOther); }

void ScanParameters::SetListsEnabled(bool enabled) {
  fileSystemList.enabled = enabled;
  clusterSizeList.enabled = enabled;
}

}  // namespace quenrift
