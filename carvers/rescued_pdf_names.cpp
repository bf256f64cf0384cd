/*
 * Names carved PDFs after their start offset and recognises such names again in a folder. The
 * recogniser builds its pattern with the same two functions that make the names, so a change of
 * prefix or extension carries over to it.
 */
#include "carvers/rescued_pdf_names.h"

#include <cctype>
#include <filesystem>

#include "platform/utf8_path.h"

namespace quenrift {
namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kNumberDigits = 7;
const std::string kPrefix = "TEST_";
const std::string kExtension = ".PDF";
const std::string kSalvaged = ".salvaged";

bool IsBase36Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string PdfFileName(int64_t startOffset) {
  // Offsets within one 512-byte unit share a name. Offset 1048576 gives 2048, which is 1, 20, 32
  // in base 36, so the digits are 00001KW.
  uint64_t number = static_cast<uint64_t>(startOffset / 512);
  std::string digits(kNumberDigits, '0');
  for (int i = kNumberDigits - 1; i >= 0; --i) {
    digits[static_cast<size_t>(i)] = kDigits[number % 36];
    number /= 36;
  }
  return kPrefix + digits + kExtension;
}

std::string SalvagedPdfPath(const std::string& rescuedPath) {
  // Cuts four characters unseen, so the path must already end in the extension.
  return rescuedPath.substr(0, rescuedPath.size() - kExtension.size()) + kSalvaged + kExtension;
}

bool IsRescuedPdfName(const std::string& name) {
  const std::string rescued = PdfFileName(0);
  // Only two lengths can pass, 16 or 25 characters.
  const std::string shape = name.size() == rescued.size() ? rescued : SalvagedPdfPath(rescued);
  if (name.size() != shape.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const char c = upper(name[i]);
    const bool digitPlace = i >= kPrefix.size() && i < kPrefix.size() + kNumberDigits;
    if (digitPlace ? !IsBase36Digit(c) : c != upper(shape[i])) return false;
  }
  return true;
}

int64_t CountRescuedPdfs(const std::string& folder) {
  int64_t count = 0;
  std::error_code error;
  // A failed step ends the loop with the count so far.
  for (std::filesystem::directory_iterator entry(PathOfUtf8(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsRescuedPdfName(Utf8OfPath(entry->path().filename()))) ++count;
  }
  return count;
}

}  // namespace quenrift
