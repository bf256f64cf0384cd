#include "source/source_device.h"

#include "platform/file_identity.h"
#include "platform/posix_volume.h"

namespace quenrift {

bool IsOnSourceDevice(const std::string& folder, const SourceVolume& source) {
  const std::optional<uint64_t> sourceDevice = source.sourceDevice();
  uint64_t folderDevice = 0;
  return sourceDevice.has_value() && DeviceOfPath(folder, folderDevice) && folderDevice == *sourceDevice;
}

bool IsTheSource(const std::string& path, const SourceVolume& source) {
  const std::optional<FileIdentity> target = IdentityOfPath(path);
  if (!target) return false;
  if (target->isBlockDevice && source.sourceDevice() == target->blockDevice) return true;
  // An image file is named by its full path (a partition by the name the
  // drive list shows, which names no file).
  const std::optional<FileIdentity> image = IdentityOfPath(source.sourceName());
  return image && !image->isBlockDevice && image->device == target->device && image->inode == target->inode;
}

}  // namespace quenrift
