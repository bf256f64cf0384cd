#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "platform/block_devices.h"

namespace quenrift {

// How the drive list names a device: its path, size and, where known, label
// and mount point, e.g. "/dev/sdb1  7.5 GiB  STICK  /media/stick".
std::string DescribeBlockDevice(const BlockDevice& device);

// A size in bytes with one decimal in the largest binary unit that keeps it at 1 or more.
std::string ReadableSize(int64_t bytes);

// Fills the drive list, one entry per device, each holding its device path.
void FillDriveList(QComboBox& driveList, const std::vector<BlockDevice>& devices);

// How wide the closed list must be to show a device's path and size in its
// font, for paths as long as a partition of a solid-state disk has them.
// Labels and mount points show when the list unfolds.
int TypicalDriveListWidth(const QComboBox& driveList);

}  // namespace quenrift
