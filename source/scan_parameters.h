#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// One drop-down list of the scan parameters: its entries, the chosen one (-1
// for none) and whether the user may change it. Setting itemIndex from code
// never runs the list's click handler.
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
// a user's pick sets itemIndex and then calls the list's click handler.
// Works on the geometries of the source it is given.
class ScanParameters {
 public:
  ScanParameters(SourceVolume& source, Prompter& prompter);
  ScanParameters(const ScanParameters&) = delete;
  ScanParameters& operator=(const ScanParameters&) = delete;

  ChoiceList reasonList;         // ComboBox3
  ChoiceList fileSystemList;     // ComboBox2: entry i stands for fsKind i
  ChoiceList clusterSizeList;    // ComboBox1: entry i stands for 512 << i bytes
  std::string scanFirstText;     // Edit3: first sector of the scan range
  std::string scanLastText;      // Edit4: last sector of the scan range
  std::string totalSectorsText;  // panel 1 of the status bar

  // Fills everything from the source just opened. A recognised file system
  // locks its probed values in; an unrecognised one asks for a reason.
  void ShowOpenedSource(bool recognised);

  // Shows a cluster of sectorsPerCluster sectors in the cluster-size list.
  void SelectClusterSizeItem(uint32_t sectorsPerCluster);

  // The cluster-size list: the cluster size shown becomes the one in force.
  // A user's pick (withSender) also makes the alignment unknown.
  void ComboBox1Click(bool withSender);
  // The file-system list: its default cluster size, alignment unknown.
  void ComboBox2Click();
  // The reason list: probed values locked in, or the lists opened to the user.
  void ComboBox3Click();

 private:
  void ShowFileSystem(uint8_t fsKind);
  void SetListsEnabled(bool enabled);

  SourceVolume& source_;
  Prompter& prompter_;
};

}  // namespace quenrift
