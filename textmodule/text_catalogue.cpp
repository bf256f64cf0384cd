#include "textmodule/text_catalogue.h"

#include <optional>
#include <stdexcept>

#include "platform/executable_path.h"
#include "textmodule/embedded_text_module.h"
#include "textmodule/text_module.h"

namespace quenrift {
namespace {

struct LoadOutcome {
  std::optional<TextModule> module;
  std::string error;
};

// The one load of this process. The language is chosen by that load and never
// changes; the module is released when the program ends, after everything
// that was set up later.
const LoadOutcome& LoadOnce(const std::string& programPath) {
  static const LoadOutcome outcome = [&programPath] {
    LoadOutcome loaded;
    loaded.module = TextModule::Load(EmbeddedTextModule(), programPath, loaded.error);
    return loaded;
  }();
  return outcome;
}

}  // namespace

bool LoadTextModule(const std::string& programPath, std::string& error) {
  const LoadOutcome& outcome = LoadOnce(programPath);
  if (!outcome.module) error = outcome.error;
  return outcome.module.has_value();
}

const TextCatalogue& Catalogue() {
  // Resolved once; it only matters when LoadTextModule has not run first.
  static const LoadOutcome& outcome = LoadOnce(ExecutablePath());
  if (!outcome.module) throw std::runtime_error(outcome.error);
  return outcome.module->catalogue();
}

std::string Text(int slot) {
  if (slot < 0 || slot >= kTextSlotCount) {
    throw std::out_of_range("text slot " + std::to_string(slot) + " does not exist");
  }
  return Catalogue().slots[slot];
}

}  // namespace quenrift
