#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/volume.h"
#include "source/image_container.h"
#include "source/read_faults.h"
#include "source/volume_geometry.h"
#include "support/notice.h"

namespace quenrift {

// How an open went: on failure, what went wrong, with detail naming the
// path and the system's reason.
struct OpenOutcome {
  std::optional<Notice> failure;
  std::string detail;
  bool recognised = false;  // the boot probe knew the file system
  bool ok() const { return !failure; }
};

// The one medium the program reads: a partition or an image file, opened
// read-only, with the geometry found at open and the geometry in force. Owns
// the 64 KiB read window through which the engine and the backup read.
class SourceVolume {
 public:
  static constexpr int32_t kWindowBytes = 65536;
  // How often a read is tried before its bytes count as unreadable: a failing
  // disk often gives a sector on the second or third try, while every further
  // try of a dead one wears the disk and costs the run, with little to gain.
  static constexpr int kReadAttempts = 4;

  SourceVolume();
  ~SourceVolume();
  SourceVolume(const SourceVolume&) = delete;
  SourceVolume& operator=(const SourceVolume&) = delete;

  // "Open Drive": a block device such as /dev/sdb1. name is what the
  // progress dialogs show after "Source:".
  OpenOutcome OpenPartition(const std::string& devicePath, const std::string& name);
  // "Open IMG file": a plain image read by our own reader, or a container
  // (E01, AFF, VMDK, VHD, a split raw image) read through the image layer.
  OpenOutcome OpenImage(const std::string& path);
  // For tests and fuzzers: a medium already in hand, taken as an image file,
  // or as a partition of device when one is given.
  OpenOutcome OpenMedium(std::unique_ptr<Volume> volume, const std::string& name,
                         std::optional<uint64_t> device = std::nullopt);
  void Close();
  // Probes sector first (where a scan range begins) as sector 0 is probed at
  // the open: a file system whose boot sector is there, a partition's, gives
  // the geometries, and its files are read from there. Returns whether one
  // was found; the geometries are left alone when none was.
  bool ProbeFileSystemFrom(SectorNumber first);
  // Undoes ProbeFileSystemFrom: the geometries found at the open, the file
  // system (when there is one) read from sector 0. A run that rescues the
  // partitions of a disk one after another starts each from here.
  void ForgetFileSystemFrom();
  // The sector the file system read for live files begins at: 0 unless a
  // probe of another sector found one.
  SectorNumber fileSystemStart() const { return fileSystemStart_; }

  bool IsOpen() const { return volume_ != nullptr; }
  const std::string& sourceName() const { return sourceName_; }
  // The device the source lives on (a partition only): a target folder on it is refused.
  std::optional<uint64_t> sourceDevice() const { return sourceDevice_; }
  // The image files being read (st_dev and st_ino at the open), whatever name
  // each is reached by: one for a plain image, every segment of a split or
  // E01 image; none for a partition or a medium in memory.
  const std::vector<FileIdentity>& imageFiles() const { return imageFiles_; }

  VolumeGeometry detectedGeometry;
  VolumeGeometry activeGeometry;

  // Copies count bytes at offset through the read window; returns the number
  // of bytes not delivered (0 when all were): those past where the medium
  // ended. A read that fails is tried again, then sector by sector, and a
  // sector that stays unreadable is delivered as zeros; both kinds of sector
  // are counted in readFaults(). Only bytes of whole sectors of the current
  // source are ever delivered.
  int32_t ReadWindowed(uint8_t* destination, int32_t count, int64_t offset);
  // The same bytes without the copy: a pointer into the window, valid until
  // the next read, or null when they do not lie in one window (then
  // ReadWindowed serves them in parts) or lie past the medium's end.
  const uint8_t* PeekWindowed(int32_t count, int64_t offset);
  // Reads one whole sector straight from the medium, past the window, tried
  // as often as a windowed read; false (and counted) when it stays unreadable.
  bool ReadSectorDirect(SectorNumber sector, uint8_t* destination);
  // The sectors that could not be read since the open or the last
  // ForgetReadFaults(). A sector in it is not tried again: a failing disk is
  // asked for each bad sector only kReadAttempts times.
  const ReadFaults& readFaults() const { return readFaults_; }
  // A run counts the faults it meets itself: forgets those met before, and
  // the zeros the window holds for them.
  void ForgetReadFaults();
  // Goes on from the faults an earlier, stopped part of the same run met.
  void RememberReadFaults(const ReadFaults& faults);
  // The first sector the medium no longer held when a read asked for it, when
  // it turned out shorter than it was at the open (a disk that shrank or was
  // cut); nothing while every read found the medium whole.
  std::optional<SectorNumber> endedAt() const { return endedAt_; }
  // The medium itself, for a reader that asks for bytes at offsets of its own
  // choosing past the window (the file-system reader); null while none is open.
  Volume* medium() { return volume_.get(); }
  // Forgets what the window holds; done on every open and close.
  void InvalidateWindow() { windowValid_ = false; }

 private:
  // Opens path through the image layer, every file it reads counted as the source.
  OpenOutcome OpenContainer(const std::string& path, ImageContainer container, FileIdentity firstFile);
  OpenOutcome Adopt(std::unique_ptr<Volume> volume, const std::string& name, uint32_t systemSectorSize,
                    std::optional<uint64_t> device);

  enum class SectorRead { Read, Unreadable, Ended };

  bool WindowHolds(int64_t offset) const;
  bool RefillWindow(int64_t offset);
  // Reads length bytes at start, with retries; returns the bytes delivered
  // (fewer only where the medium ended), zeros for sectors that stay unreadable.
  int64_t ReadRetried(uint8_t* destination, int64_t length, int64_t start);
  int64_t ReadSectorBySector(uint8_t* destination, int64_t length, int64_t start);
  SectorRead ReadOneSector(uint8_t* destination, int64_t bytes, int64_t offset);
  // Counts the sectors of a request the medium no longer holds.
  void NoteUndelivered(int64_t offset, int64_t count);
  void NoteShortRead(int64_t offset, int64_t got, int64_t expected);

  std::unique_ptr<Volume> volume_;
  std::string sourceName_;
  std::optional<uint64_t> sourceDevice_;
  std::vector<FileIdentity> imageFiles_;
  std::optional<SectorNumber> endedAt_;
  SectorNumber fileSystemStart_ = 0;
  VolumeGeometry openedGeometry_;
  ReadFaults readFaults_;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
  bool windowValid_ = false;
};

}  // namespace quenrift
