/*
 * Opens a path read-only and wraps its descriptor in a volume that reads at given offsets.
 * OpenVolumeReadOnly first looks at the path, then opens it, checks the kind of what was really
 * opened, and fills in the identity before handing the descriptor over. A result without a volume
 * carries either an errno value or the kind that was refused. The path is not needed again once
 * the volume exists.
 */
#include "platform/posix_volume.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace quenrift {
namespace {

class PosixVolume final : public Volume {
 public:
  PosixVolume(UniqueFd fd, bool isBlockDevice) : fd_(std::move(fd)), isBlockDevice_(isBlockDevice) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override {
    auto* out = static_cast<char*>(destination);
    int64_t done = 0;
    while (done < count) {
      // pread takes the offset with the call and leaves the descriptor's own position alone. It
      // may deliver less than asked, so the loop goes on from what has arrived.
      const ssize_t got = ::pread(fd_.get(), out + done, static_cast<size_t>(count - done), offset + done);
      if (got < 0) {
        // A signal interrupted the call before any byte came; the same read is tried again.
        if (errno == EINTR) continue;
        return -1;
      }
      // End of the medium: the caller gets the shorter count, not an error.
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  int64_t Length() override {
    // fstat gives no size for a block device, so the driver is asked for its length in bytes.
    if (isBlockDevice_) {
      uint64_t bytes = 0;
      if (::ioctl(fd_.get(), BLKGETSIZE64, &bytes) != 0) return -1;
      return static_cast<int64_t>(bytes);
    }
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
  }

 private:
  UniqueFd fd_;
  bool isBlockDevice_;
};

NotADisk KindOf(mode_t mode) {
  if (S_ISREG(mode) || S_ISBLK(mode)) return NotADisk::None;
  if (S_ISDIR(mode)) return NotADisk::Directory;
  if (S_ISFIFO(mode)) return NotADisk::Fifo;
  if (S_ISSOCK(mode)) return NotADisk::Socket;
  if (S_ISCHR(mode)) return NotADisk::CharacterDevice;
  return NotADisk::Other;
}

}  // namespace

OpenedVolume OpenVolumeReadOnly(const std::string& path) {
  OpenedVolume result;
  // A socket cannot be opened at all; looking first names it for what it is.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) {
    result.notADisk = NotADisk::Socket;
    return result;
  }
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    result.error = errno;
    return result;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    result.error = errno;
    return result;
  }
  // Judged on the open descriptor, not the path, which may name something else by now.
  result.notADisk = KindOf(status.st_mode);
  if (result.notADisk != NotADisk::None) return result;
  // Disks and files read the same with or without it; cleared so reads wait as a disk's do.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    result.error = errno;
    return result;
  }
  result.identity.isBlockDevice = S_ISBLK(status.st_mode);
  // A device node's st_dev is the file system that holds the node; the disk itself is st_rdev.
  result.identity.device = result.identity.isBlockDevice ? status.st_rdev : status.st_dev;
  result.identity.inode = status.st_ino;
  if (result.identity.isBlockDevice) {
    int sectorSize = 0;
    // A failure here is not fatal: the sector size stays 0, unknown.
    if (::ioctl(fd.get(), BLKSSZGET, &sectorSize) == 0 && sectorSize > 0) {
      result.identity.logicalSectorSize = static_cast<uint32_t>(sectorSize);
    }
  }
  result.volume = std::make_unique<PosixVolume>(std::move(fd), result.identity.isBlockDevice);
  return result;
}

bool IsBlockDevice(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

// device is left as it was when the result is false.
bool DeviceOfPath(const std::string& path, uint64_t& device) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  device = status.st_dev;
  return true;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace quenrift
