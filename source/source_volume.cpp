#include "source/source_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/posix_volume.h"
#include "platform/zero_padded_volume.h"
#include "source/file_system_probe.h"
#include "source/image_container.h"
#include "source/image_layer.h"

namespace quenrift {
namespace {


const char* KindName(NotADisk kind) {
  switch (kind) {
    case NotADisk::Directory: return "a folder";
    case NotADisk::Fifo: return "a FIFO";
    case NotADisk::Socket: return "a socket";
    case NotADisk::CharacterDevice: return "a character device";
    case NotADisk::Other:
    case NotADisk::None: break;
  }
  return "a special file";
}

// Why an open failed, naming the path.
std::string FailureDetail(const std::string& path, const OpenedVolume& opened) {
  if (opened.notADisk != NotADisk::None) {
    return path + ": " + KindName(opened.notADisk) + " cannot be read like a disk or an image file";
  }
  return path + ": " + SystemErrorText(opened.error);
}

}  // namespace

SourceVolume::SourceVolume() : window_(kWindowBytes) {}
SourceVolume::~SourceVolume() = default;

void SourceVolume::Close() {
  volume_.reset();
  sourceDevice_.reset();
  imageFiles_.clear();
  endedAt_.reset();
  fileSystemStart_ = 0;
  readFaults_ = {};
  InvalidateWindow();
}

void SourceVolume::ForgetReadFaults() {
  readFaults_ = {};
  InvalidateWindow();
}

void SourceVolume::RememberReadFaults(const ReadFaults& faults) {
  readFaults_ = faults;
  InvalidateWindow();
}

OpenOutcome SourceVolume::OpenPartition(const std::string& devicePath, const std::string& name) {
  Close();
  OpenedVolume opened = OpenVolumeReadOnly(devicePath);
  if (!opened.volume) return {Notice::DriveUnopenable, FailureDetail(devicePath, opened)};
  return Adopt(std::move(opened.volume), name, opened.identity.logicalSectorSize, opened.identity.device);
}

OpenOutcome SourceVolume::OpenImage(const std::string& path) {
  Close();
  OpenedVolume opened = OpenVolumeReadOnly(path);
  if (!opened.volume) return {Notice::ImageUnopenable, FailureDetail(path, opened)};
  // A block device chosen as an image is still a device: keep its identity so
  // that a target folder on it is refused. Its sector size is not asked for:
  // an image without a known boot sector is read in 512-byte sectors.
  std::optional<uint64_t> device;
  if (opened.identity.isBlockDevice) device = opened.identity.device;
  const FileIdentity file{.device = opened.identity.device, .inode = opened.identity.inode};
  if (!opened.identity.isBlockDevice) {
    const ImageContainer container = ContainerOfImage(path, *opened.volume);
    if (container != ImageContainer::Plain) return OpenContainer(path, container, file);
  }
  const OpenOutcome outcome = Adopt(std::move(opened.volume), path, 0, device);
  if (outcome.ok() && !opened.identity.isBlockDevice) imageFiles_ = {file};
  return outcome;
}

OpenOutcome SourceVolume::OpenContainer(const std::string& path, ImageContainer container, FileIdentity firstFile) {
  LayeredImage layered = OpenThroughImageLayer(path, container);
  if (!layered.volume) return {Notice::ImageUnopenable, layered.error};
  // A target on any segment would destroy the source as surely as one on the first.
  std::vector<FileIdentity> files{firstFile};
  for (const std::string& name : layered.files) {
    const std::optional<FileIdentity> segment = IdentityOfPath(name);
    if (!segment) return {Notice::ImageUnopenable, name + ": a segment of the image cannot be examined"};
    if (!segment->SameFileAs(firstFile)) files.push_back(*segment);
  }
  OpenOutcome outcome = Adopt(std::move(layered.volume), path, layered.bytesPerSector, std::nullopt);
  if (outcome.ok()) imageFiles_ = std::move(files);
  return outcome;
}

OpenOutcome SourceVolume::OpenMedium(std::unique_ptr<Volume> volume, const std::string& name,
                                      std::optional<uint64_t> device) {
  Close();
  return Adopt(std::move(volume), name, 0, device);
}

OpenOutcome SourceVolume::Adopt(std::unique_ptr<Volume> volume, const std::string& name,
                                uint32_t systemSectorSize, std::optional<uint64_t> device) {
  const int64_t length = volume->Length();
  if (length < 0) return {Notice::SourceUnmeasurable, name + ": the length of the medium is unknown"};

  // Probed into a copy: a refused medium leaves the geometries of the last open alone.
  VolumeGeometry geometry;
  OpenOutcome outcome;
  const uint32_t sectorSize = systemSectorSize != 0 ? systemSectorSize : 512;
  outcome.recognised = ProbeFileSystemAt(*volume, 0, sectorSize, geometry);
  if (!outcome.recognised) {
    geometry.fsKind = kFsOther;
    geometry.bytesPerSector = sectorSize;
    geometry.sectorsPerCluster = 1;
    geometry.alignOffset = -1;
  }
  // Every sector buffer of the engine holds at most this much; a larger
  // sector size would let a read run past its buffer.
  if (geometry.bytesPerSector > kMaxBytesPerSector) {
    return {Notice::SourceUnmeasurable, name + ": sector size " + std::to_string(geometry.bytesPerSector) +
                                            " is above " + std::to_string(kMaxBytesPerSector) + " bytes"};
  }
  // A last sector cut short (an image whose size is no multiple of the sector
  // size) is read as if padded with zeros, so that a file ending in it is found.
  const int64_t sectors = (length + geometry.bytesPerSector - 1) / geometry.bytesPerSector;
  const int64_t paddedLength = sectors * geometry.bytesPerSector;
  if (paddedLength != length) volume = std::make_unique<ZeroPaddedVolume>(std::move(volume), length, paddedLength);
  geometry.lastSector = sectors - 1;
  detectedGeometry = geometry;
  activeGeometry = geometry;
  openedGeometry_ = geometry;
  volume_ = std::move(volume);
  sourceName_ = name;
  sourceDevice_ = device;
  endedAt_.reset();
  fileSystemStart_ = 0;
  readFaults_ = {};
  InvalidateWindow();
  return outcome;
}

bool SourceVolume::ProbeFileSystemFrom(SectorNumber first) {
  if (volume_ == nullptr || first <= 0 || first > detectedGeometry.lastSector) return false;
  VolumeGeometry geometry = detectedGeometry;
  if (!ProbeFileSystemAt(*volume_, first, detectedGeometry.bytesPerSector, geometry)) return false;
  detectedGeometry = geometry;
  activeGeometry = geometry;
  fileSystemStart_ = first;
  return true;
}

void SourceVolume::ForgetFileSystemFrom() {
  detectedGeometry = openedGeometry_;
  activeGeometry = openedGeometry_;
  fileSystemStart_ = 0;
  // A partition's file system may count in sectors of another size.
  InvalidateWindow();
}

bool SourceVolume::WindowHolds(int64_t offset) const {
  return windowValid_ && offset >= windowStart_ && offset < windowStart_ + windowLength_;
}

bool SourceVolume::RefillWindow(int64_t offset) {
  const int64_t sourceBytes = activeGeometry.SourceBytes();
  if (volume_ == nullptr || offset >= sourceBytes) return false;
  // Whole sectors from the one that holds offset, so that a failed read can
  // be tried again sector by sector.
  int64_t start = offset - offset % activeGeometry.bytesPerSector;
  if (start > sourceBytes - kWindowBytes) start = sourceBytes - kWindowBytes;
  if (start < 0) start = 0;
  const int64_t got = ReadRetried(window_.data(), std::min<int64_t>(kWindowBytes, sourceBytes - start), start);
  // A read that ended early may have left part of the buffer overwritten.
  windowValid_ = got > 0;
  if (got <= 0) return false;
  windowStart_ = start;
  // Only bytes read from the source are served: neither what lies past a
  // short read nor the partial sector after the last whole one.
  windowLength_ = std::min(got, sourceBytes - start);
  return WindowHolds(offset);
}

int64_t SourceVolume::ReadRetried(uint8_t* destination, int64_t length, int64_t start) {
  const int64_t bytesPerSector = activeGeometry.bytesPerSector;
  // A block that holds a sector known to be bad goes straight to single
  // sectors: its whole read would only fail again.
  const SectorNumber first = start / bytesPerSector;
  const bool knownBad = !readFaults_.Within({{first, (start + length - 1) / bytesPerSector}}).empty();
  for (int attempt = 0; !knownBad && attempt < kReadAttempts; ++attempt) {
    const int64_t got = volume_->ReadAt(destination, length, start);
    if (got < 0) continue;
    NoteShortRead(start, got, length);
    return got;
  }
  return ReadSectorBySector(destination, length, start);
}

int64_t SourceVolume::ReadSectorBySector(uint8_t* destination, int64_t length, int64_t start) {
  const int64_t bytesPerSector = activeGeometry.bytesPerSector;
  for (int64_t at = 0; at < length; at += bytesPerSector) {
    const int64_t bytes = std::min(bytesPerSector, length - at);
    switch (ReadOneSector(destination + at, bytes, start + at)) {
      case SectorRead::Read: break;
      case SectorRead::Unreadable:
        std::memset(destination + at, 0, static_cast<size_t>(bytes));
        readFaults_.Add((start + at) / bytesPerSector);
        break;
      case SectorRead::Ended: return at;
    }
  }
  return length;
}

SourceVolume::SectorRead SourceVolume::ReadOneSector(uint8_t* destination, int64_t bytes, int64_t offset) {
  if (readFaults_.Holds(offset / activeGeometry.bytesPerSector)) return SectorRead::Unreadable;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const int64_t got = volume_->ReadAt(destination, bytes, offset);
    if (got < 0) continue;
    NoteShortRead(offset, got, bytes);
    return got == bytes ? SectorRead::Read : SectorRead::Ended;
  }
  return SectorRead::Unreadable;
}

int32_t SourceVolume::ReadWindowed(uint8_t* destination, int32_t count, int64_t offset) {
  if (count <= 0) return 0;
  if (offset < 0) return count;
  while (true) {
    if (WindowHolds(offset)) {
      const int64_t held = std::min<int64_t>(count, windowStart_ + windowLength_ - offset);
      std::memcpy(destination, window_.data() + (offset - windowStart_), static_cast<size_t>(held));
      destination += held;
      offset += held;
      count -= static_cast<int32_t>(held);
    }
    if (count == 0) return 0;
    if (!RefillWindow(offset)) {
      NoteUndelivered(offset, count);
      return count;
    }
  }
}

const uint8_t* SourceVolume::PeekWindowed(int32_t count, int64_t offset) {
  if (count <= 0 || offset < 0) return nullptr;
  if (!WindowHolds(offset) && !RefillWindow(offset)) {
    NoteUndelivered(offset, count);
    return nullptr;
  }
  if (offset + count > windowStart_ + windowLength_) return nullptr;
  return window_.data() + (offset - windowStart_);
}

bool SourceVolume::ReadSectorDirect(SectorNumber sector, uint8_t* destination) {
  if (volume_ == nullptr) return false;
  const int64_t bytes = activeGeometry.bytesPerSector;
  if (ReadOneSector(destination, bytes, sector * bytes) == SectorRead::Read) return true;
  if (sector >= 0 && sector <= activeGeometry.lastSector) readFaults_.Add(sector);
  return false;
}

void SourceVolume::NoteUndelivered(int64_t offset, int64_t count) {
  if (volume_ == nullptr) return;
  const int64_t bytesPerSector = activeGeometry.bytesPerSector;
  const SectorNumber last = std::min((offset + count - 1) / bytesPerSector, activeGeometry.lastSector);
  for (SectorNumber sector = offset / bytesPerSector; sector <= last; ++sector) readFaults_.Add(sector);
}

void SourceVolume::NoteShortRead(int64_t offset, int64_t got, int64_t expected) {
  // A failed read tells nothing of where the medium ends; a short one does,
  // and the medium's length now tells it more closely when the read began past it.
  if (got < 0 || got >= expected) return;
  int64_t end = offset + got;
  if (const int64_t length = volume_->Length(); length >= 0) end = std::min(end, length);
  const SectorNumber ended = end / activeGeometry.bytesPerSector;
  if (!endedAt_ || ended < *endedAt_) endedAt_ = ended;
}

}  // namespace quenrift
