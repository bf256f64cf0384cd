/*
 * Runs the checks on a run's file kinds and target folder one after another and stops at the first
 * that fails, so a call shows at most one message. The refusal of a scan range goes through the
 * same checks first and adds its own message only when they all pass.
 */
#include "engine/run_target.h"

#include <filesystem>
#include <optional>

#include "platform/file_system.h"
#include "platform/posix_volume.h"
#include "platform/utf8_path.h"
#include "source/source_device.h"

namespace quenrift {
namespace {

bool IsExistingDirectory(const std::string& path) {
  // Taking the error code makes a failed lookup count as no directory instead of throwing.
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(PathOfUtf8(path), error);
}

}  // namespace

bool CheckRunTarget(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                    Prompter& prompter) {
  if (fileKindMask == 0) {
    prompter.Show(Notice::NoFileKindChosen, "");
    return false;
  }
  if (!IsExistingDirectory(targetFolder)) {
    prompter.Show(Notice::TargetFolderMissing, targetFolder);
    return false;
  }
  if (const std::optional<std::string> why = WhyTargetWouldHarmSource(targetFolder, source)) {
    prompter.Show(Notice::TargetOnSource, *why);
    return false;
  }
  // Last because it creates a file: by now the folder is known not to harm the source.
  if (const int error = ProbeFolderWritable(targetFolder); error != 0) {
    prompter.Show(Notice::TargetUnwritable, targetFolder + ": " + SystemErrorText(error));
    return false;
  }
  return true;
}

void RefuseScanRange(const SourceVolume& source, uint32_t fileKindMask, const std::string& targetFolder,
                     const std::string& detail, Prompter& prompter) {
  if (!CheckRunTarget(source, fileKindMask, targetFolder, prompter)) return;
  prompter.Show(Notice::ScanRangeInvalid, detail);
}

}  // namespace quenrift
