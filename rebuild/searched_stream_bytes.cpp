#include "rebuild/searched_stream_bytes.h"

#include <algorithm>

#include "rebuild/pdf_ciphers.h"

namespace quenrift {
namespace {

constexpr size_t kBlock = 16;

// How many clear bytes AES data of this many placed bytes reads to: every
// whole block after the IV.
size_t AesClearBytes(size_t placed) { return placed / kBlock > 1 ? (placed / kBlock - 1) * kBlock : 0; }

}  // namespace

void SearchedStreamBytes::Reset(std::shared_ptr<const std::vector<uint8_t>> keyStream, std::vector<uint8_t> aesKey) {
  keyStream_ = std::move(keyStream);
  aesKey_ = std::move(aesKey);
  stored_.clear();
  clear_.clear();
}

bool SearchedStreamBytes::Append(ByteView stored) {
  if (!aes()) {
    const size_t at = clear_.size();
    clear_.insert(clear_.end(), stored.begin(), stored.end());
    if (keyStream_) {
      if (clear_.size() > keyStream_->size()) return false;
      std::transform(clear_.begin() + static_cast<std::ptrdiff_t>(at), clear_.end(),
                     keyStream_->begin() + static_cast<std::ptrdiff_t>(at), clear_.begin() + static_cast<std::ptrdiff_t>(at),
                     [](uint8_t byte, uint8_t key) { return static_cast<uint8_t>(byte ^ key); });
    }
    return true;
  }
  stored_.insert(stored_.end(), stored.begin(), stored.end());
  const size_t from = clear_.size() + kBlock;  // the first stored block not yet decrypted
  const size_t to = AesClearBytes(stored_.size()) + kBlock;
  if (to <= from) return true;
  const ByteView data(stored_);
  const std::optional<std::vector<uint8_t>> clear =
      AesCbcDecrypt(aesKey_, data.subspan(from - kBlock, kBlock), data.subspan(from, to - from), false);
  if (!clear) return false;
  clear_.insert(clear_.end(), clear->begin(), clear->end());
  return true;
}

void SearchedStreamBytes::KeepPlaced(int64_t bytes) {
  const size_t kept = static_cast<size_t>(std::max<int64_t>(bytes, 0));
  if (!aes()) {
    clear_.resize(std::min(kept, clear_.size()));
    return;
  }
  stored_.resize(std::min(kept, stored_.size()));
  clear_.resize(std::min(AesClearBytes(stored_.size()), clear_.size()));
}

}  // namespace quenrift
