#pragma once

#include <optional>
#include <string>

#include "platform/block_devices.h"
#include "source/source_volume.h"

namespace quenrift {

// Why files written into folder could overwrite sectors of the source still
// to be rescued or copied, naming both: the folder is on the source
// partition, on a disk, partition or device stacked with it, or on a file
// system mounted (through a loop device) from the source image. Nothing when
// the folder is elsewhere. system says where the block devices are described.
std::optional<std::string> WhyFolderIsOnSource(const std::string& folder, const SourceVolume& source,
                                               const BlockDeviceSources& system = {});

// Whether a folder lies on the source in one of those ways.
bool IsOnSourceDevice(const std::string& folder, const SourceVolume& source);

// Whether path names the source itself: the image file being read (under any
// name or link) or the device node of the partition. Creating a file there
// would empty or overwrite the source.
bool IsTheSource(const std::string& path, const SourceVolume& source);

// An entry of folder that is the source under another name (a hard or
// symbolic link), which a rescue writing a file of that name would destroy.
std::optional<std::string> EntryThatIsTheSource(const std::string& folder, const SourceVolume& source);

// What a rescue into folder checks before it writes anything: the folder lies
// on the source, or holds the source under another name. The reason names
// both paths; nothing when the folder is safe.
std::optional<std::string> WhyTargetWouldHarmSource(const std::string& folder, const SourceVolume& source);

}  // namespace quenrift
