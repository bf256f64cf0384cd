#pragma once

#include <string>

namespace quenrift {

// The mount tables write "\040" for a space (and likewise tab, newline,
// backslash); this gives the text back.
std::string DecodeMountEscapes(const std::string& text);

// The device a mount-table source names, by its name in the block class:
// "/dev/sdb1" -> "sdb1", "/dev/mapper/data" -> "dm-0" through its link.
// Empty for a source outside devFolder ("proc", "server:/share").
std::string DeviceNameOfMountSource(const std::string& source, const std::string& devFolder);

}  // namespace quenrift
