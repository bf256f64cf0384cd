// The sector viewer below the "More >>" fold: Memo1 shows the dump the
// viewer model made, Edit1 and the four buttons move through the source.
#include "shell/form1.h"
#include "shell/texts.h"

namespace quenrift {
namespace {

ViewerKey ViewerKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return ViewerKey::Up;
    case Qt::Key_Down: return ViewerKey::Down;
    case Qt::Key_PageUp: return ViewerKey::PageUp;
    case Qt::Key_PageDown: return ViewerKey::PageDown;
    default: return ViewerKey::Other;
  }
}

}  // namespace

void TForm1::ShowViewer() {
  QStringList lines;
  for (const std::string& line : viewer_.memoLines()) lines << QStr(line);
  // One document replaced at once: one repaint, no flicker.
  Memo1->setPlainText(lines.join('\n'));
  Edit1->setText(QStr(viewer_.sectorText));
  Button8->setEnabled(viewer_.firstEnabled());
  Button3->setEnabled(viewer_.previousEnabled());
  Button4->setEnabled(viewer_.nextEnabled());
  Button9->setEnabled(viewer_.lastEnabled());
  const bool open = viewer_.controlsEnabled();
  Memo1->setEnabled(open);
  Edit1->setEnabled(open);
  Button5->setEnabled(open);
}

bool TForm1::ShowSector(SectorNumber sector) {
  if (!viewer_.ShowSector(sector)) return false;
  ShowViewer();
  return true;
}

void TForm1::Button8Click() {
  if (viewer_.ShowFirst()) ShowViewer();
}

void TForm1::Button3Click() {
  if (viewer_.ShowPrevious()) ShowViewer();
}

void TForm1::Button4Click() {
  if (viewer_.ShowNext()) ShowViewer();
}

void TForm1::Button9Click() {
  if (viewer_.ShowLast()) ShowViewer();
}

void TForm1::Button5Click() {
  viewer_.sectorText = Edit1->text().toStdString();
  if (viewer_.GoToTypedSector()) ShowViewer();
}

void TForm1::Edit1KeyPress(char key) {
  viewer_.sectorText = Edit1->text().toStdString();
  if (viewer_.SectorFieldKeyPress(key)) ShowViewer();
}

void TForm1::Edit1KeyDown(int qtKey) {
  if (viewer_.SectorFieldKeyDown(ViewerKeyOf(qtKey))) ShowViewer();
}

}  // namespace quenrift
