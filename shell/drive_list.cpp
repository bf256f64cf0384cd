/*
 * Turns block devices into entries of the drive list and works out how wide the closed list must
 * be. An entry shows the description but carries the bare device path as its data, so the path
 * need not be parsed out of the text.
 */
#include "shell/drive_list.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <array>
#include <cstdio>

#include "shell/texts.h"

namespace quenrift {

std::string ReadableSize(int64_t bytes) {
  static constexpr std::array<const char*, 6> kUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at the last unit, so the index stays inside kUnits: 1536 is divided once and gives "1.5
  // KiB".
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  // Plain bytes are printed from the integer, without a decimal: 512 gives "512 B".
  if (unit == 0) return std::to_string(bytes) + " B";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %s", value, kUnits[unit]);
  return text.data();
}

std::string DescribeBlockDevice(const BlockDevice& device) {
  std::string description = device.devicePath + "  " + ReadableSize(device.sizeBytes);
  if (!device.label.empty()) description += "  " + device.label;
  if (!device.mountPoint.empty()) description += "  " + device.mountPoint;
  return description;
}

void FillDriveList(QComboBox& driveList, const std::vector<BlockDevice>& devices) {
  driveList.clear();
  for (const BlockDevice& device : devices) {
    driveList.addItem(QStr(DescribeBlockDevice(device)), QStr(device.devicePath));
  }
  // The list is narrow on the form; its entries unfold in full.
  driveList.view()->setMinimumWidth(driveList.view()->sizeHintForColumn(0) + 24);
}

int TypicalDriveListWidth(const QComboBox& driveList) {
  static constexpr char kLongTypicalEntry[] = "/dev/nvme0n1p12  9999.9 GiB";
  QStyleOptionComboBox option;
  option.initFrom(&driveList);
  const QFontMetrics metrics = driveList.fontMetrics();
  const QSize text(metrics.horizontalAdvance(QString::fromLatin1(kLongTypicalEntry)), metrics.height());
  // The style adds its own frame and arrow to the text's size, so the width follows both font and
  // style.
  return driveList.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &driveList).width();
}

}  // namespace quenrift
