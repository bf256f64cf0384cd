/*
 * Tells which container format an image file is in, from its first bytes, then its last 512, then
 * its name. Content goes before the name, so a file with a known signature is reported by it even
 * when it is called ".001" and has a ".002" beside it.
 */
#include "source/image_container.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"

namespace quenrift {
namespace {

using namespace std::string_view_literals;

struct Signature {
  std::string_view bytes;
  ImageContainer container;
};

// The sv suffix keeps the zero bytes inside the literals, which a plain C string would end at.
constexpr Signature kSignatures[] = {
    {"EVF\x09\x0d\x0a\xff\x00"sv, ImageContainer::Ewf},
    {"EVF2\x0d\x0a\x81\x00"sv, ImageContainer::Ewf},
    {"AFF10\x0d\x0a\x00"sv, ImageContainer::Aff},
    {"KDMV"sv, ImageContainer::Vmdk},
    {"# Disk DescriptorFile"sv, ImageContainer::Vmdk},
    {"conectix"sv, ImageContainer::Vhd},  // the copy of its footer a dynamic VHD begins with
};
// Has to be at least as long as the longest signature, now 21 bytes, because StartsWith compares
// without a bounds check.
constexpr size_t kSignatureBytes = 32;
// A VHD ends in a footer of 512 bytes that begins with its cookie.
constexpr int64_t kVhdFooterBytes = 512;

bool StartsWith(const uint8_t* bytes, std::string_view signature) {
  return std::memcmp(bytes, signature.data(), signature.size()) == 0;
}

bool EndsInVhdFooter(Volume& file) {
  const int64_t length = file.Length();
  // Keeps the read offset from going negative; a file of exactly 512 bytes is read at offset 0.
  if (length < kVhdFooterBytes) return false;
  std::array<uint8_t, 8> cookie{};
  return file.ReadAt(cookie.data(), cookie.size(), length - kVhdFooterBytes) == int64_t{cookie.size()} &&
         StartsWith(cookie.data(), "conectix"sv);
}

bool IsFirstOfSplitImage(const std::string& path) {
  // Dropping three characters keeps the dot, so "disk.001" looks for "disk.002". Without that
  // second file the image counts as plain.
  return path.size() > 4 && path.ends_with(".001") && FileExists(path.substr(0, path.size() - 3) + "002");
}

}  // namespace

ImageContainer ContainerOfImage(const std::string& path, Volume& file) {
  std::array<uint8_t, kSignatureBytes> start{};
  // A file shorter than 32 bytes skips the signatures and can only be told by its name.
  if (file.ReadAt(start.data(), start.size(), 0) == int64_t{start.size()}) {
    for (const Signature& signature : kSignatures) {
      if (StartsWith(start.data(), signature.bytes)) return signature.container;
    }
  }
  if (EndsInVhdFooter(file)) return ImageContainer::Vhd;
  return IsFirstOfSplitImage(path) ? ImageContainer::SplitRaw : ImageContainer::Plain;
}

}  // namespace quenrift
