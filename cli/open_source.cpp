/*
 * Opens a command's source, telling the user when it cannot go on, and gives file system kinds
 * their printed names.
 */
#include "cli/open_source.h"

#include "cli/console_prompter.h"
#include "platform/posix_volume.h"
#include "textmodule/notice_wording.h"
#include "textmodule/text_catalogue.h"

namespace quenrift {

bool OpenSourceOrReport(SourceVolume& source, const std::string& path, OpenOutcome& outcome) {
  outcome = IsBlockDevice(path) ? source.OpenPartition(path, path) : source.OpenImage(path);
  // The outcome still says ok here although false is returned, so callers must go by the return
  // value to know whether there is a sector to read.
  if (outcome.ok() && source.activeGeometry.lastSector < 0) {
    // Nothing to probe, view, copy or rescue: said once, before any command goes on with no sector.
    PrintError("the source is empty", path + ": 0 bytes, not one sector");
    return false;
  }
  if (outcome.ok()) return true;
  PrintError(Text(WordingOf(*outcome.failure).text), outcome.detail);
  return false;
}

std::string FileSystemName(uint8_t fsKind) {
  switch (fsKind) {
    case kFsFat:
      return "FAT";
    case kFsFat32:
      return "FAT32";
    case kFsNtfs:
      return "NTFS";
    case kFsExfat:
      return "exFAT";
    case kFsExt:
      return "ext2/3/4";
    // A kind without a name of its own is still printed, not treated as an error.
    default:
      return "OTHER";
  }
}

}  // namespace quenrift
