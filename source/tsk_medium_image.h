#pragma once

#include <tsk/libtsk.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/volume.h"

namespace quenrift {

// The library's view of one of our media: a record it fills in, whose reads
// come back to the volume. It opens and reads nothing by itself, so the
// library's volume and file-system layers run on any medium we read.
// Once stopped says so, every read fails: the library can spend seconds
// between two steps of a walk (a folder of many thousand entries is loaded
// whole first), but it reads all the while. stopped must outlive the image.
class TskMediumImage {
 public:
  TskMediumImage(Volume& medium, int64_t length, uint32_t bytesPerSector,
                 const std::function<bool()>* stopped = nullptr);
  ~TskMediumImage();
  TskMediumImage(const TskMediumImage&) = delete;
  TskMediumImage& operator=(const TskMediumImage&) = delete;

  // Null when the library refused the record.
  TSK_IMG_INFO* get() const { return opened_; }

  struct Record;

 private:
  std::unique_ptr<Record> record_;
  TSK_IMG_INFO* opened_ = nullptr;
};

}  // namespace quenrift
