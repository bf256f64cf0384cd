#include "source/source_device.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/block_stack.h"
#include "platform/file_identity.h"
#include "platform/posix_volume.h"
#include "platform/utf8_path.h"

namespace quenrift {

std::optional<std::string> WhyFolderIsOnSource(const std::string& folder, const SourceVolume& source,
                                               const BlockDeviceSources& system) {
  uint64_t fileSystem = 0;
  if (!DeviceOfPath(folder, fileSystem)) return std::nullopt;
  if (source.sourceDevice() == fileSystem) return folder + " is on the source " + source.sourceName();
  if (!source.sourceDevice() && source.imageFiles().empty()) return std::nullopt;

  const BlockStack stack(system);
  const uint64_t folderDevice = stack.DeviceUnder(fileSystem);
  const std::string holds = ", which holds the source " + source.sourceName();
  const std::string folderOn = folder + " is on " + stack.PathOf(folderDevice).value_or("a device");
  const auto onDevice = [&](uint64_t device) {
    if (device == folderDevice) return folderOn + holds;
    return folderOn + ", which shares sectors with " + stack.PathOf(device).value_or("a device") + holds;
  };
  if (source.sourceDevice() && stack.ShareSectors(*source.sourceDevice(), folderDevice)) {
    return onDevice(*source.sourceDevice());
  }
  // A source image reaches a device through a loop device it backs, known by
  // the image's device and inode numbers, never by a path, which differs
  // inside a container or a chroot.
  // Every file an image is read from counts (each segment of a split or
  // E01 image).
  for (const FileIdentity& image : source.imageFiles()) {
    const BlockStack::LoopFinding loop = stack.LoopUnder(folderDevice, image.device, image.inode);
    if (loop.backing == BlockStack::Backing::Yes) return onDevice(loop.loop);
    if (loop.backing == BlockStack::Backing::Unknown) {
      return folder + " is on " + stack.PathOf(loop.loop).value_or("a loop device") +
             ", whose backing file cannot be learned here (no device node to ask), so it may be the source " +
             source.sourceName();
    }
  }
  return std::nullopt;
}

bool IsOnSourceDevice(const std::string& folder, const SourceVolume& source) {
  return WhyFolderIsOnSource(folder, source).has_value();
}

bool IsTheSource(const std::string& path, const SourceVolume& source) {
  const std::optional<FileIdentity> target = IdentityOfPath(path);
  if (!target) return false;
  if (target->isBlockDevice) return source.sourceDevice() == target->blockDevice;
  const std::vector<FileIdentity>& images = source.imageFiles();
  return std::any_of(images.begin(), images.end(), [&](const FileIdentity& image) { return image.SameFileAs(*target); });
}

std::optional<std::string> EntryThatIsTheSource(const std::string& folder, const SourceVolume& source) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(PathOfUtf8(folder), error)) {
    if (IsTheSource(Utf8OfPath(entry.path()), source)) return Utf8OfPath(entry.path());
  }
  return std::nullopt;
}

std::optional<std::string> WhyTargetWouldHarmSource(const std::string& folder, const SourceVolume& source) {
  if (std::optional<std::string> why = WhyFolderIsOnSource(folder, source)) return why;
  // A link to the source named like a file the run will write would be written through.
  if (const std::optional<std::string> link = EntryThatIsTheSource(folder, source)) {
    return *link + " is the source " + source.sourceName();
  }
  return std::nullopt;
}

}  // namespace quenrift
