#pragma once

#include <cstddef>
#include <stdexcept>

#include "support/memory_stream.h"

namespace quenrift {

// A zlib failure; the message is zlib's text for its error code.
class EZlibError : public std::runtime_error {
 public:
  explicit EZlibError(int zlibCode);
  int zlibCode() const { return zlibCode_; }

 private:
  int zlibCode_;
};

class ECompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

class EDecompressionError : public EZlibError {
 public:
  using EZlibError::EZlibError;
};

// zlib levels 0, 1, zlib's default and 9.
enum class TCompressionLevel { clNone, clFastest, clNormal, clMax };

// Compresses or inflates one whole buffer per call in the zlib format. The
// result replaces the output stream's content, with the position at 0.
class TZLB {
 public:
  TCompressionLevel CompressLevel() const { return compressLevel_; }
  void SetCompressLevel(TCompressionLevel level) { compressLevel_ = level; }

  // estimate is the first size of the output; 0 lets the component choose.
  void CompressToStream(const void* input, size_t length, size_t estimate = 0);
  // Raises EDecompressionError for input that is not a whole, intact zlib stream.
  void DecompressToStream(const void* input, size_t length, size_t estimate = 0);

  TStrMemoryStream& Output() { return output_; }
  const TStrMemoryStream& Output() const { return output_; }

 private:
  TStrMemoryStream output_;
  TCompressionLevel compressLevel_ = TCompressionLevel::clNormal;
};

}  // namespace quenrift
