/*
 * Recognises paths that name a drive directly and gives each device a number to compare it by.
 * ParseRawDevicePath works on the text only, while VolumeSerialOfPath asks the system.
 * DeviceNumberOf joins the two, using the serial number where a volume has one and a number from a
 * separate range otherwise.
 */
#include "platform/raw_device_win32.h"

#include <windows.h>

#include <cctype>

#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace quenrift {
namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// expected must be in lower case already; only text is folded.
bool EqualNoCase(const std::string& text, const std::string& expected) {
  if (text.size() != expected.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != expected[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<RawDevice> ParseRawDevicePath(const std::string& path) {
  // Four characters of prefix and at least one of name.
  if (path.size() < 5 || !IsSlash(path[0]) || !IsSlash(path[1]) || path[2] != '.' || !IsSlash(path[3])) {
    return std::nullopt;
  }
  const std::string name = path.substr(4);
  // Just a letter and a colon: "\\.\e:" gives drive letter E, while "\\.\e:\file" is no raw
  // device.
  if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return RawDevice{.driveLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))};
  }
  constexpr size_t kPrefixLength = 13;  // "physicaldrive"
  if (name.size() <= kPrefixLength || !EqualNoCase(name.substr(0, kPrefixLength), "physicaldrive")) {
    return std::nullopt;
  }
  const std::string digits = name.substr(kPrefixLength);
  // Three digits at most keep std::stoul from overflowing: "PhysicalDrive12" gives disk 12,
  // "PhysicalDrive1234" is refused.
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return RawDevice{.wholeDisk = true, .diskNumber = static_cast<uint32_t>(std::stoul(digits))};
}

uint64_t DeviceNumberOf(const RawDevice& device) {
  if (device.wholeDisk) return kWholeDiskNumbers + device.diskNumber;
  // The root folder, as in "E:\", is what gets opened for the serial number; without one, E counts
  // as 69 above kUnformattedVolumeNumbers.
  return VolumeSerialOfPath(std::string(1, device.driveLetter) + ":\\")
      .value_or(kUnformattedVolumeNumbers + static_cast<uint64_t>(device.driveLetter));
}

std::optional<uint64_t> VolumeSerialOfPath(const std::string& path) {
  // A folder opens only with backup semantics; no access right is needed to ask.
  const UniqueHandle handle(CreateFileW(WideText(path).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle || !GetFileInformationByHandle(handle.get(), &information)) return std::nullopt;
  return information.dwVolumeSerialNumber;
}

}  // namespace quenrift
