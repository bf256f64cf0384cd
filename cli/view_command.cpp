#include "cli/view_command.h"

#include <iostream>

#include "cli/console_prompter.h"
#include "cli/open_source.h"
#include "source/sector_viewer.h"

namespace quenrift {

int RunViewCommand(const ViewOptions& options) {
  SourceVolume source;
  OpenOutcome outcome;
  if (!OpenSourceOrReport(source, options.source, outcome)) return 1;
  ConsolePrompter prompter;
  SectorViewer viewer(source, prompter);
  // Typed into the sector field, then "Goto".
  viewer.sectorText = options.sector;
  if (!viewer.GoToTypedSector()) {
    // The viewer says nothing about a sector it cannot read; here silence would look like success.
    if (!prompter.ShowedError()) PrintError("the sector cannot be read", options.source + ", sector " + options.sector);
    return 1;
  }
  for (const std::string& line : viewer.memoLines()) std::cout << line << '\n';
  return 0;
}

}  // namespace quenrift
