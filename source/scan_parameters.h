#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// One drop-down list of the scan parameters: its entries, the chosen one (-1
// for none) and whether the user may change it. Setting itemIndex from code
// never applies the list's rule.
struct ChoiceList {
  std::vector<std::string> entries;
  int itemIndex = -1;
  bool enabled = true;
};

// Entries of the reason list, in the order they are shown.
enum ReasonItem : int { kReasonDeleted = 0, kReasonFormatted = 1, kReasonRepartitioned = 2 };

// The scan parameters of the main window without the window: why the data
// was lost, the file system and cluster size it lived on, and the sector
// range to scan. The Qt window and the command line bind to the same lists;
// a user's pick sets itemIndex and then applies the list's rule
// (ChooseReason, ChooseFileSystem, ChooseClusterSize).
// Works on the geometries of the source it is given.
class ScanParameters {
 public:
  ScanParameters(SourceVolume& source, Prompter& prompter);
  ScanParameters(const ScanParameters&) = delete;
  ScanParameters& operator=(const ScanParameters&) = delete;

  ChoiceList reasonList;         // why the files were lost: ReasonItem
  ChoiceList fileSystemList;     // entry i stands for fsKind i
  ChoiceList clusterSizeList;    // entry i stands for 512 << i bytes
  std::string scanFirstText;     // first sector of the scan range, as typed
  std::string scanLastText;      // last sector of the scan range, as typed
  std::string totalSectorsText;  // panel 1 of the status bar

  // Fills everything from the source just opened. A recognised file system
  // locks its probed values in; an unrecognised one asks for a reason.
  void ShowOpenedSource(bool recognised);

  // Shows a cluster of sectorsPerCluster sectors in the cluster-size list.
  void SelectClusterSizeItem(uint32_t sectorsPerCluster);

  // The cluster-size list: the cluster size shown becomes the one in force,
  // and where clusters begin is no longer known.
  void ChooseClusterSize();
  // The cluster size, in sectors, that a run started now scans with: the one
  // the list shows (which may differ from the one in force: larger clusters
  // show as "32K"), or the one in force when the list shows none.
  uint32_t SectorsPerClusterShown() const;
  // The file-system list: its default cluster size, alignment unknown.
  void ChooseFileSystem();
  // The reason list: probed values locked in, or the lists opened to the user.
  void ChooseReason();

 private:
  void ShowFileSystem(uint8_t fsKind);
  void SetListsEnabled(bool enabled);

  SourceVolume& source_;
  Prompter& prompter_;
};

}  // namespace quenrift
