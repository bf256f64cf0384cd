#include <tsk/libtsk.h>

#include <algorithm>

#include "platform/isolated_work.h"
#include "source/file_system_map.h"
#include "source/file_system_map_in_process.h"
#include "source/file_system_message.h"

namespace quenrift {
namespace {

// A healthy volume's metadata is read in a small part of a processor second
// per 128 MiB, under sanitizers too: the limit stops a loop without end on
// a hostile volume, not a slow machine. It follows the volume's size, so the
// same volume is read to the end on any machine.
constexpr int64_t kLeastProcessorSeconds = 5;
constexpr int64_t kVolumeBytesPerProcessorSecond = int64_t{128} << 20;

int64_t ProcessorSecondsFor(int64_t volumeBytes) {
  return kLeastProcessorSeconds + std::max<int64_t>(volumeBytes, 0) / kVolumeBytesPerProcessorSecond;
}

// The library gives up quietly when an allocation fails under the memory
// limit; its error code is what tells that from a file system it refused.
bool LibraryRanOutOfMemory() { return tsk_error_get_errno() == TSK_ERR_AUX_MALLOC; }

FileSystemReading Refused(FileSystemRefusal refusal, int signal = 0) { return {std::nullopt, refusal, signal}; }

FileSystemReading ReadingOf(const IsolatedResult& result) {
  switch (result.end) {
    case IsolatedEnd::Finished: {
      std::optional<FileSystemReading> reading = DecodeFileSystemReading(result.message);
      return reading ? std::move(*reading) : Refused(FileSystemRefusal::ReadingFailed);
    }
    case IsolatedEnd::OutOfMemory: return Refused(FileSystemRefusal::TooMuchMemory);
    case IsolatedEnd::OutOfTime: return Refused(FileSystemRefusal::TooMuchProcessorTime);
    case IsolatedEnd::Failed: return Refused(FileSystemRefusal::ReadingFailed, result.signal);
    case IsolatedEnd::Stopped: return Refused(FileSystemRefusal::Stopped);
  }
  return Refused(FileSystemRefusal::ReadingFailed);
}

}  // namespace

FileSystemReading ReadFileSystemMap(Volume& medium, const VolumeGeometry& geometry, SectorRun checkedRange,
                                    FileSystemBudget budget) {
  const IsolationLimits limits{kMostReadingMemory, ProcessorSecondsFor(medium.Length()), kMostReadingMemory};
  const auto read = [&](const std::function<bool()>& stopped) {
    FileSystemReading reading =
        ReadFileSystemMapInProcess(medium, geometry, checkedRange, {budget.steps, stopped});
    if (!reading.map && LibraryRanOutOfMemory()) reading.refusal = FileSystemRefusal::TooMuchMemory;
    return EncodeFileSystemReading(reading);
  };
  FileSystemReading reading = ReadingOf(RunIsolated(read, limits, budget.stopped));
  if (!reading.map && budget.stopped && budget.stopped()) reading.refusal = FileSystemRefusal::Stopped;
  return reading;
}

}  // namespace quenrift
