#include "source/image_backup.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/disk_space.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/posix_volume.h"
#include "platform/utf8_path.h"
#include "source/scan_range.h"
#include "source/sector_run_set.h"
#include "source/source_device.h"
#include "support/file_streams.h"
#include "support/os_error.h"
#include "support/percent.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

constexpr int32_t kCopyBufferBytes = 65536;

bool IsOnSource(const SourceVolume& source, const SectorRun& range) {
  return CheckScanRange({range.first, range.last}, source.activeGeometry.lastSector) == ScanRangeFault::None;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = Utf8OfPath(PathOfUtf8(path).parent_path());
  return folder.empty() ? "." : folder;
}

// The image file, created new and given its full length, positioned at its
// start; nothing, after telling the image is unwritable, when that cannot be done. A file that
// was created and could not be sized is removed: at its length it would pass
// for a finished image.
std::unique_ptr<TNewFileStream> CreateSizedImage(const std::string& path, int64_t bytes, BackupObserver& observer,
                                                 Prompter& prompter) {
  auto image = std::make_unique<TNewFileStream>(path, kFileModeCreate);
  if (!image->IsOpen()) {
    const std::string folder = FolderOf(path);
    const std::string why = IsDirectory(folder) ? CreateFailureText(folder, image->openError())
                                                : "its folder " + folder + " does not exist";
    prompter.Show(Notice::ImageUncreatable, path + ": " + why);
    return nullptr;
  }
  observer.Pump();
  // Setting the length here reserves no blocks; they come with the writes.
  // Asking for the space first finds a lack of it before any data is copied.
  std::string shortage;
  const std::optional<int64_t> free = FreeBytesAt(path);
  if (free && *free < bytes) {
    shortage = std::to_string(bytes) + " bytes needed, " + std::to_string(*free) + " free";
  } else {
    try {
      image->SetSize64(bytes);
      image->SetPosition64(0);
      return image;
    } catch (const EOSError& error) {
      shortage = error.what();
    }
  }
  RemoveOwnFile(path, image->Identity().value_or(FileIdentity{}));
  prompter.Show(Notice::ImageUnwritable, path + ": " + shortage + "; the image was removed");
  return nullptr;
}

// The copy loop: one batch per step, read through the window, which tries a
// failed read again and then sector by sector, and gives zeros for a sector
// that stays unreadable.
class SectorCopy {
 public:
  SectorCopy(SourceVolume& source, const SectorRun& range, TStream& image, BackupObserver& observer)
      : source_(source),
        image_(image),
        observer_(observer),
        bytesPerSector_(static_cast<int32_t>(source.activeGeometry.bytesPerSector)),
        buffer_(kCopyBufferBytes) {
    status_.range = range;
    status_.current = range.first;
  }

  // Copies until the range is done, the flag is set or a write fails.
  void Run(bool& cancelRequested) {
    const SectorRun& range = status_.range;
    const int64_t total = range.last - range.first + 1;
    const int64_t batchSectors = kCopyBufferBytes / bytesPerSector_;
    cancelRequested = false;
    source_.ForgetReadFaults();
    while (!cancelRequested && !writeFailed_ && status_.current <= range.last) {
      status_.percent = Percent(status_.current - range.first, total);
      observer_.BackupProgress(status_);
      observer_.Pump();
      const int64_t count = std::min(batchSectors, range.last + 1 - status_.current);
      const int32_t bytes = static_cast<int32_t>(count) * bytesPerSector_;
      const int32_t missing = source_.ReadWindowed(buffer_.data(), bytes, status_.current * bytesPerSector_);
      // Past where the medium ended there is nothing to copy: zeros, counted as unreadable.
      std::fill(buffer_.begin() + (bytes - missing), buffer_.begin() + bytes, uint8_t{0});
      if (!Write(bytes)) break;
      status_.unreadable += CountSectors(source_.readFaults().Within({{status_.current, status_.current + count - 1}}));
      status_.current += count;
    }
  }

  int64_t unreadable() const { return status_.unreadable; }
  bool writeFailed() const { return writeFailed_; }
  SectorNumber current() const { return status_.current; }
  const SectorRun& range() const { return status_.range; }

 private:
  bool Write(int32_t bytes) {
    writeFailed_ = image_.Write(buffer_.data(), bytes) != bytes;
    return !writeFailed_;
  }

  SourceVolume& source_;
  TStream& image_;
  BackupObserver& observer_;
  int32_t bytesPerSector_;
  std::vector<uint8_t> buffer_;
  BackupStatus status_;
  bool writeFailed_ = false;
};

// Cuts an unfinished image to the sectors copied, so that its length tells
// it is not whole; an image that cannot be cut is removed. True when cut.
bool CutToCopied(const SectorCopy& copy, TStream& image, const std::string& path, const FileIdentity& created,
                 int64_t bytesPerSector) {
  try {
    image.SetSize64((copy.current() - copy.range().first) * bytesPerSector);
    return true;
  } catch (const EOSError&) {
    RemoveOwnFile(path, created);
    return false;
  }
}

std::string CopiedText(const SectorCopy& copy) {
  return std::to_string(copy.current() - copy.range().first) + " sectors copied, from sector " +
         std::to_string(copy.range().first);
}

// The message at the end of a copy that ran, and what becomes of an
// unfinished image.
BackupOutcome ReportCopy(const SectorCopy& copy, bool cancelRequested, TStream& image, const std::string& path,
                         const FileIdentity& created, int64_t bytesPerSector, Prompter& prompter) {
  BackupOutcome outcome;
  outcome.unreadable = copy.unreadable();
  if (copy.writeFailed()) {
    // The length was set beforehand, but the blocks behind it can still run
    // out (or the medium fail): a copy with a hole is not "Finished!".
    outcome.end = BackupEnd::Failed;
    outcome.imageCut = CutToCopied(copy, image, path, created, bytesPerSector);
    prompter.Show(Notice::ImageUnwritable,
                  path + ": writing failed at sector " + std::to_string(copy.current()) +
                      (outcome.imageCut ? "; the image holds only the " + CopiedText(copy) : "; the image was removed"));
  } else if (cancelRequested) {
    outcome.end = BackupEnd::Cancelled;
    if (prompter.Show(Notice::DeleteUnfinishedImage, path) == PromptAnswer::Yes) {
      outcome.imageDeleted = RemoveOwnFile(path, created);
    } else {
      outcome.imageCut = CutToCopied(copy, image, path, created, bytesPerSector);
      if (outcome.imageCut) {
        prompter.Show(Notice::ImageCutToCopied, path + ": " + CopiedText(copy));
      } else {
        outcome.imageDeleted = true;
        prompter.Show(Notice::ImageUnwritable, path + ": the unfinished image could not be cut and was removed");
      }
    }
  } else if (copy.unreadable() > 0) {
    outcome.end = BackupEnd::Finished;
    prompter.Show(Notice::BackupFinishedWithUnreadable,
                  std::to_string(copy.unreadable()) + " unreadable sectors written as zeros");
  } else {
    outcome.end = BackupEnd::Finished;
    prompter.Show(Notice::BackupFinished, path);
  }
  return outcome;
}

}  // namespace

std::string BackupStatus::SectorLabel() const { return Text(kTextSector) + std::to_string(current); }

std::string BackupStatus::PercentLabel() const { return Text(kTextBackupPercent) + percent; }

std::string BackupStatus::UnreadableLabel() const {
  return unreadable > 0 ? Text(kTextBackupUnreadable) + std::to_string(unreadable) : std::string();
}

std::optional<SectorRun> CheckBackupRange(const SourceVolume& source, const std::string& firstText,
                                            const std::string& lastText, Prompter& prompter) {
  if (!source.IsOpen()) return std::nullopt;
  const ScanRangeReading typed = ReadScanRange(firstText, lastText, source.activeGeometry.lastSector);
  if (typed.fault != ScanRangeFault::None) {
    prompter.Show(Notice::BackupRangeInvalid,
                  firstText + " to " + lastText + ", last sector " + std::to_string(source.activeGeometry.lastSector));
    return std::nullopt;
  }
  return typed.sectors;
}

BackupOutcome RunImageBackup(SourceVolume& source, const SectorRun& range, const std::string& imagePath,
                             bool& cancelRequested, BackupObserver& observer, Prompter& prompter) {
  if (!source.IsOpen()) return {};
  if (!IsOnSource(source, range)) {
    prompter.Show(Notice::BackupRangeInvalid, "last sector " + std::to_string(source.activeGeometry.lastSector));
    return {};
  }
  if (IsTheSource(imagePath, source) || IsOnSourceDevice(FolderOf(imagePath), source)) {
    prompter.Show(Notice::ImageOnSource, imagePath);
    return {};
  }
  if (IdentityOfName(imagePath)) {
    prompter.Show(Notice::ImageExists, imagePath + ": exists already; an image is only ever written to a new file");
    return {};
  }

  observer.BackupBegins(source.sourceName());
  BackupOutcome outcome{BackupEnd::Failed};
  const int64_t imageBytes =
      (range.last - range.first + 1) * static_cast<int64_t>(source.activeGeometry.bytesPerSector);
  if (std::unique_ptr<TNewFileStream> image = CreateSizedImage(imagePath, imageBytes, observer, prompter)) {
    const FileIdentity created = image->Identity().value_or(FileIdentity{});
    SectorCopy copy(source, range, *image, observer);
    copy.Run(cancelRequested);
    outcome = ReportCopy(copy, cancelRequested, *image, imagePath, created, source.activeGeometry.bytesPerSector,
                         prompter);
  }
  // The walk dialog closes only with the flag set.
  cancelRequested = true;
  observer.BackupEnds();
  return outcome;
}

}  // namespace quenrift
