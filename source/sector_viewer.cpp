/*
 * Shows one sector at a time: the handlers work out a sector number and pass it to ShowSector,
 * which reads it and updates dump, field and buttons together. Stepping and paging start from the
 * sector last shown, not from the text being typed.
 */
#include "source/sector_viewer.h"

#include <algorithm>

#include "source/sector_dump.h"
#include "source/sector_number_text.h"

namespace quenrift {
namespace {

constexpr char kEnter = 13;
constexpr SectorNumber kPageSectors = 10;

}  // namespace

SectorViewer::SectorViewer(SourceVolume& source, Prompter& prompter) : source_(source), prompter_(prompter) {}

bool SectorViewer::ShowSector(SectorNumber sector) {
  // The stepping and paging handlers leave the test for an open source to this line.
  if (!source_.IsOpen() || sector < 0 || sector > lastSector()) return false;
  // Sized by the sector size in force, so a read never runs past it.
  std::vector<uint8_t> bytes(source_.activeGeometry.bytesPerSector);
  if (!source_.ReadSectorDirect(sector, bytes.data())) return false;
  memoLines_ = DumpSector(bytes.data(), bytes.size());
  viewedSector_ = sector;
  sectorText = std::to_string(sector);
  previousEnabled_ = sector > 0;
  nextEnabled_ = sector < lastSector();
  return true;
}

void SectorViewer::Clear() {
  memoLines_.clear();
  previousEnabled_ = false;
  nextEnabled_ = false;
}

bool SectorViewer::ShowFirst() { return ShowSector(0); }

bool SectorViewer::ShowPrevious() { return viewedSector_ > 0 && ShowSector(viewedSector_ - 1); }

bool SectorViewer::ShowNext() { return viewedSector_ < lastSector() && ShowSector(viewedSector_ + 1); }

bool SectorViewer::ShowLast() { return ShowSector(lastSector()); }

bool SectorViewer::GoToTypedSector() {
  if (!source_.IsOpen()) return false;
  const std::optional<SectorNumber> sector = ParseSectorNumber(sectorText);
  // Tested ahead of ShowSector so that a bad number brings a notice; a sector that merely fails to
  // read returns false without one.
  if (!sector || *sector < 0 || *sector > lastSector()) {
    prompter_.Show(Notice::GotoSectorInvalid, "\"" + sectorText + "\", last sector " + std::to_string(lastSector()));
    return false;
  }
  return ShowSector(*sector);
}

bool SectorViewer::SectorFieldKeyPress(char key) { return key == kEnter && GoToTypedSector(); }

bool SectorViewer::SectorFieldKeyDown(ViewerKey key) {
  switch (key) {
    case ViewerKey::Up:
      return ShowPrevious();
    case ViewerKey::Down:
      return ShowNext();
    case ViewerKey::PageDown:
      // The jump shortens near the end: from 95 with last sector 99 it lands on 99, and from 99
      // nothing is read.
      return viewedSector_ < lastSector() && ShowSector(std::min(viewedSector_ + kPageSectors, lastSector()));
    case ViewerKey::PageUp:
      // From sector 4 the subtraction gives -6, which is raised to 0.
      return viewedSector_ > 0 && ShowSector(std::max<SectorNumber>(viewedSector_ - kPageSectors, 0));
    case ViewerKey::Other:
      break;
  }
  return false;
}

}  // namespace quenrift
