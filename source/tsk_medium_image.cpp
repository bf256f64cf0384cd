#include "source/tsk_medium_image.h"

#include <limits>
#include <type_traits>

namespace quenrift {

struct TskMediumImage::Record {
  TSK_IMG_INFO info;  // first: the library hands back a pointer to it
  Volume* medium = nullptr;
  const std::function<bool()>* stopped = nullptr;
};

namespace {

static_assert(std::is_standard_layout_v<TskMediumImage::Record>);

ssize_t ReadMedium(TSK_IMG_INFO* info, TSK_OFF_T offset, char* destination, size_t length) {
  const TskMediumImage::Record* record = reinterpret_cast<TskMediumImage::Record*>(info);
  if (offset < 0 || length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
  if (record->stopped != nullptr && *record->stopped && (*record->stopped)()) return -1;
  return static_cast<ssize_t>(record->medium->ReadAt(destination, static_cast<int64_t>(length), offset));
}

// The record is ours and is freed with its owner.
void CloseMedium(TSK_IMG_INFO*) {}
void DescribeMedium(TSK_IMG_INFO*, FILE*) {}

}  // namespace

TskMediumImage::TskMediumImage(Volume& medium, int64_t length, uint32_t bytesPerSector,
                               const std::function<bool()>* stopped)
    : record_(std::make_unique<Record>()) {
  record_->medium = &medium;
  record_->stopped = stopped;
  // The library takes sector sizes in steps of 512 only; it reads at byte offsets either way.
  const unsigned sectorSize = bytesPerSector % 512 == 0 ? bytesPerSector : 512;
  opened_ = tsk_img_open_external(record_.get(), length, sectorSize, ReadMedium, CloseMedium, DescribeMedium);
}

TskMediumImage::~TskMediumImage() {
  if (opened_ != nullptr) tsk_img_close(opened_);
}

}  // namespace quenrift
