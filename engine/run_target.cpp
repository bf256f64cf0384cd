#include "engine/run_target.h"

#include <filesystem>
#include <optional>

#include "platform/file_system.h"
#include "platform/posix_volume.h"
#include "platform/utf8_path.h"
#include "source/source_device.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

bool IsExistingDirectory(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(PathOfUtf8(path), error);
}

void ShowError(Prompter& prompter, int textSlot, const std::string& detail) {
  prompter.Show(textSlot, kTextCaptionError, PromptButtons::Ok, detail);
}

}  // namespace

bool CheckRunTarget(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                    Prompter& prompter) {
  if (fileKindMask == 0) {
    ShowError(prompter, kTextSelectFileType, "");
    return false;
  }
  if (!IsExistingDirectory(targetFolder)) {
    ShowError(prompter, kTextSelectTargetFolder, targetFolder);
    return false;
  }
  if (const std::optional<std::string> why = WhyTargetWouldHarmSource(targetFolder, source)) {
    ShowError(prompter, kTextTargetOnSource, *why);
    return false;
  }
  if (const int error = ProbeFolderWritable(targetFolder); error != 0) {
    ShowError(prompter, kTextFailedToOpenFile, targetFolder + ": " + SystemErrorText(error));
    return false;
  }
  return true;
}

void RefuseScanRange(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                     const std::string& detail, Prompter& prompter) {
  if (!CheckRunTarget(source, fileKindMask, targetFolder, prompter)) return;
  ShowError(prompter, kTextInvalidSectorRange, detail);
}

}  // namespace quenrift
