#include "source/sector_viewer.h"

#include <algorithm>

#include "source/sector_dump.h"
#include "source/sector_number_text.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

constexpr char kEnter = 13;
constexpr SectorNumber kPageSectors = 10;

}  // namespace

SectorViewer::SectorViewer(SourceVolume& source, Prompter& prompter) : source_(source), prompter_(prompter) {}

bool SectorViewer::ShowSector(SectorNumber sector) {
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

bool SectorViewer::Button8Click() { return ShowSector(0); }

bool SectorViewer::Button3Click() { return viewedSector_ > 0 && ShowSector(viewedSector_ - 1); }

bool SectorViewer::Button4Click() { return viewedSector_ < lastSector() && ShowSector(viewedSector_ + 1); }

bool SectorViewer::Button9Click() { return ShowSector(lastSector()); }

bool SectorViewer::Button5Click() {
  if (!source_.IsOpen()) return false;
  const SectorNumber sector = ParseSectorNumber(sectorText);
  if (sector < 0 || sector > lastSector()) {
    prompter_.Show(kTextInvalidGotoSector, kTextCaptionError, PromptButtons::Ok,
                   "\"" + sectorText + "\", last sector " + std::to_string(lastSector()));
    return false;
  }
  return ShowSector(sector);
}

bool SectorViewer::Edit1KeyPress(char key) { return key == kEnter && Button5Click(); }

bool SectorViewer::Edit1KeyDown(ViewerKey key) {
  switch (key) {
    case ViewerKey::Up:
      return Button3Click();
    case ViewerKey::Down:
      return Button4Click();
    case ViewerKey::PageDown:
      return viewedSector_ < lastSector() && ShowSector(std::min(viewedSector_ + kPageSectors, lastSector()));
    case ViewerKey::PageUp:
      return viewedSector_ > 0 && ShowSector(std::max<SectorNumber>(viewedSector_ - kPageSectors, 0));
    case ViewerKey::Other:
      break;
  }
  return false;
}

}  // namespace quenrift
