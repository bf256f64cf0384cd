#include "shell/start_up.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {


}  // namespace

std::unique_ptr<TForm1> StartUp(const std::string& exeDir, WindowPrompter& prompter, ShellServices& services) {
  auto form = std::make_unique<TForm1>(exeDir, prompter, services);
  form->ApplyTexts();
  const std::string brandingPath = exeDir + kBrandingFileName;
  if (!ReadBrandingFile(brandingPath, form->branding)) {
    // The text names the file but not where it was looked for.
    prompter.ShowWithSuffix(kTextBrandingFileError, "\n" + brandingPath, kTextNoCaption);
    return nullptr;
  }
  return form;
}

}  // namespace quenrift
