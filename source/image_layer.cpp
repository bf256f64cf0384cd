#include "source/image_layer.h"

#include <tsk/libtsk.h>

#include <algorithm>

#include "source/tsk_handles.h"

namespace quenrift {
namespace {

// The bytes of an image as the layer delivers them, decoded from its
// container (decompressed chunks, sparse grains, the pieces of a split).
class ImageLayerVolume final : public Volume {
 public:
  explicit ImageLayerVolume(OpenedImg image) : image_(std::move(image)) {}

  int64_t ReadAt(void* destination, int64_t count, int64_t offset) override {
    // The layer refuses a read that begins at or past its end; the medium ends there.
    if (offset < 0) return -1;
    const int64_t length = image_->size;
    if (offset >= length || count <= 0) return 0;
    const int64_t wanted = std::min(count, length - offset);
    const ssize_t got =
        tsk_img_read(image_.get(), offset, static_cast<char*>(destination), static_cast<size_t>(wanted));
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }

  int64_t Length() override { return image_->size; }

 private:
  OpenedImg image_;
};

// The format named, not detected: the layer's detection tries every
// format's library in turn, and those that fail leave memory behind.
TSK_IMG_TYPE_ENUM LayerTypeOf(ImageContainer container) {
  switch (container) {
    case ImageContainer::Ewf: return TSK_IMG_TYPE_EWF_EWF;
    case ImageContainer::Aff: return TSK_IMG_TYPE_AFF_ANY;
    case ImageContainer::Vmdk: return TSK_IMG_TYPE_VMDK_VMDK;
    case ImageContainer::Vhd: return TSK_IMG_TYPE_VHD_VHD;
    case ImageContainer::SplitRaw:
    case ImageContainer::Plain: break;
  }
  return TSK_IMG_TYPE_RAW;
}

}  // namespace

LayeredImage OpenThroughImageLayer(const std::string& path, ImageContainer container) {
  LayeredImage layered;
  const char* const names[] = {path.c_str()};
  OpenedImg image(tsk_img_open_utf8(1, names, LayerTypeOf(container), 0));
  if (image == nullptr) {
    layered.error = path + ": " + tsk_error_get_errstr();
    tsk_error_reset();
    return layered;
  }
  for (int i = 0; i < image->num_img && image->images != nullptr; ++i) layered.files.emplace_back(image->images[i]);
  // Some formats leave the list empty; the file named is read all the same.
  if (layered.files.empty()) layered.files.push_back(path);
  layered.bytesPerSector = image->sector_size;
  layered.volume = std::make_unique<ImageLayerVolume>(std::move(image));
  return layered;
}

}  // namespace quenrift
