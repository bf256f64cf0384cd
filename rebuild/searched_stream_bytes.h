#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rebuild/ascii85.h"
#include "rebuild/pdf_lexer.h"

namespace quenrift {

// The bytes of one stream as the piece search places them, and what its
// filters read of them: the bytes themselves for a stream in the clear, and
// decrypted for an encrypted one. RC4 decrypts each byte with the key stream
// at its own offset. AES in CBC mode decrypts a block once it and the block
// before it are placed (the first is the IV), so what reads runs up to two
// blocks behind what is placed, and starts at the stream's 17th byte. ASCII
// base-85 text reads four bytes for each group of five characters, with white
// space anywhere, so a cluster's bytes read to a length of their own.
class SearchedStreamBytes {
 public:
  // A stream in the clear; KeyStream or AesKey then say how it is encrypted.
  void InClear() { Reset(nullptr, {}); }
  void KeyStream(std::shared_ptr<const std::vector<uint8_t>> keyStream) { Reset(std::move(keyStream), {}); }
  void AesKey(std::vector<uint8_t> key) { Reset(nullptr, std::move(key)); }
  // ASCII base-85 text in the clear, read through to the bytes it stands for.
  void Ascii85Text();

  // The stored bytes placed so far.
  int64_t placed() const { return OneToOne() ? static_cast<int64_t>(clear_.size()) : static_cast<int64_t>(stored_.size()); }
  // What the filters read, from the stream's first decrypted byte.
  ByteView clear() const { return clear_; }
  bool aes() const { return !aesKey_.empty(); }
  // True when the filters read each stored byte as one byte at its own offset,
  // so that where a cluster's bytes begin to read says where they lie.
  bool OneToOne() const { return !aes() && !ascii85_; }

  // Places the next stored bytes; false when they do not decrypt.
  bool Append(ByteView stored);
  // Keeps the first bytes stored bytes placed (and what they decrypt to).
  void KeepPlaced(int64_t bytes);

 private:
  void Reset(std::shared_ptr<const std::vector<uint8_t>> keyStream, std::vector<uint8_t> aesKey);

  std::shared_ptr<const std::vector<uint8_t>> keyStream_;  // RC4's, as long as the stream
  std::vector<uint8_t> aesKey_;
  bool AppendAscii85(ByteView stored);

  std::vector<uint8_t> stored_;  // placed AES data, IV first, or placed ASCII base-85 text
  std::vector<uint8_t> clear_;
  bool ascii85_ = false;
  // The decoder's state after each stretch of text placed, so that keeping
  // the first bytes placed goes back to the last such state before them.
  struct TextState {
    size_t stored;
    size_t clear;
    Ascii85Decoder decoder;
  };
  std::vector<TextState> textStates_;
};

}  // namespace quenrift
