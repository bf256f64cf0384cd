/*
 * Keeps a stream's placed bytes and their decoded form in step while a search adds stretches and
 * takes them back. Reset selects the mode, and Append and KeepPlaced then branch on it. For clear
 * and RC4 data clear_ alone is kept, since its length is also the placed length. AES and base-85
 * data keep stored_ as well, because their decoded length differs and going back may need the
 * stored bytes again.
 */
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
  ascii85_ = false;
  stored_.clear();
  clear_.clear();
  textStates_.clear();
}

void SearchedStreamBytes::Ascii85Text() {
  Reset(nullptr, {});
  ascii85_ = true;
  // The state at zero is never popped, so back() is valid and KeepPlaced can return to an empty
  // stream.
  textStates_.push_back({0, 0, Ascii85Decoder{}});
}

bool SearchedStreamBytes::AppendAscii85(ByteView stored) {
  // Works on a copy, so a bad character leaves the last saved state untouched. Characters taken
  // before it stay in stored_ and clear_ until KeepPlaced cuts them.
  TextState state = textStates_.back();
  for (const uint8_t c : stored) {
    if (state.decoder.Take(c, static_cast<int64_t>(stored_.size()), clear_) == Ascii85Decoder::Status::Bad) {
      return false;
    }
    stored_.push_back(c);
  }
  state.stored = stored_.size();
  state.clear = clear_.size();
  textStates_.push_back(state);
  return true;
}

bool SearchedStreamBytes::Append(ByteView stored) {
  if (ascii85_) return AppendAscii85(stored);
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
  // With 48 bytes stored and 16 clear, from is 32 and to is 48: that block is decrypted with the
  // stored block at 16 as its IV, as CBC chaining requires.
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
  if (ascii85_) {
    // Back to the last state at or before the bytes kept, then on to them.
    while (textStates_.size() > 1 && textStates_.back().stored > kept) textStates_.pop_back();
    const TextState& state = textStates_.back();
    // Copied out before stored_ is cut, then decoded again. With states at 0, 4096 and 8192,
    // keeping 5000 returns to 4096 and decodes the next 904 characters.
    const std::vector<uint8_t> rest(stored_.begin() + static_cast<std::ptrdiff_t>(state.stored),
                                    stored_.begin() + static_cast<std::ptrdiff_t>(std::min(kept, stored_.size())));
    stored_.resize(state.stored);
    clear_.resize(state.clear);
    if (!rest.empty()) AppendAscii85(rest);
    return;
  }
  if (!aes()) {
    clear_.resize(std::min(kept, clear_.size()));
    return;
  }
  stored_.resize(std::min(kept, stored_.size()));
  // Keeping 40 of 48 bytes leaves 16 clear; the broken block is decrypted again once Append
  // completes it.
  clear_.resize(std::min(AesClearBytes(stored_.size()), clear_.size()));
}

}  // namespace quenrift
