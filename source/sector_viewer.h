#pragma once

#include <string>
#include <vector>

#include "source/source_volume.h"
#include "support/prompter.h"

namespace quenrift {

// The keys the sector field acts on; every other key is Other.
enum class ViewerKey { Up, Down, PageUp, PageDown, Other };

// The sector viewer of the main window without the window: the dump, the
// sector field and the enabled states of the four navigation buttons. The window mirrors the user's typing into sectorText, calls a
// handler, and when it returns true shows memoLines(), sectorText and the
// button states. Reads one whole sector straight from the source, past the
// read window. Every handler does nothing while no source is open.
class SectorViewer {
 public:
  SectorViewer(SourceVolume& source, Prompter& prompter);
  SectorViewer(const SectorViewer&) = delete;
  SectorViewer& operator=(const SectorViewer&) = delete;

  // The sector field: what the user typed, or the sector last shown.
  std::string sectorText;

  // The dump: the header line and the dump lines of the sector shown; empty
  // before the first sector and after Clear().
  const std::vector<std::string>& memoLines() const { return memoLines_; }
  SectorNumber viewedSector() const { return viewedSector_; }
  bool firstEnabled() const { return previousEnabled_; }     // "|<"
  bool previousEnabled() const { return previousEnabled_; }  // "<"
  bool nextEnabled() const { return nextEnabled_; }          // ">"
  bool lastEnabled() const { return nextEnabled_; }          // ">|"
  // The dump, the sector field and "Goto" can be used while a source is open.
  bool controlsEnabled() const { return source_.IsOpen(); }

  // Reads and shows one sector. False, changing nothing, when the sector is
  // not on the source or cannot be read. Called with 0 after every open.
  bool ShowSector(SectorNumber sector);
  // Closing a source empties the dump and disables the navigation buttons;
  // the sector field and viewedSector keep their values.
  void Clear();

  // The handlers; each returns true when a sector was shown.
  bool ShowFirst();
  bool ShowPrevious();
  bool ShowNext();
  bool ShowLast();
  // "Goto": the sector typed in sectorText, or text slot 19 when it is not
  // a sector of the source.
  bool GoToTypedSector();
  // Enter in the sector field is "Goto"; other characters do nothing here.
  bool SectorFieldKeyPress(char key);
  // Up and Down step by one sector, Page Up and Page Down by ten, stopping
  // at the first and the last sector.
  bool SectorFieldKeyDown(ViewerKey key);

 private:
  SectorNumber lastSector() const { return source_.activeGeometry.lastSector; }

  SourceVolume& source_;
  Prompter& prompter_;
  std::vector<std::string> memoLines_;
  SectorNumber viewedSector_ = 0;
  bool previousEnabled_ = false;
  bool nextEnabled_ = false;
};

}  // namespace quenrift
