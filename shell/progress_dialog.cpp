/*
 * Builds a parentless dialog of fixed size and lets subclasses place labels and buttons at pixel
 * positions. Present shows it without blocking, so it repaints and reacts only while the caller
 * lets events run.
 */
#include "shell/progress_dialog.h"

#include "shell/texts.h"
#include "shell/window_placement.h"

namespace quenrift {
namespace {

constexpr int kFontPixels = 12;
constexpr int kLabelHeight = 16;
constexpr int kRightMargin = 8;

}  // namespace

ProgressDialog::ProgressDialog(const char* objectName, int clientWidth, int clientHeight)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(objectName);
  // Comes before any AddLabel call, which reads width().
  setFixedSize(clientWidth, clientHeight);
  // The main window is hidden while a progress dialog shows; closing the
  // dialog must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
}

void ProgressDialog::Present() {
  // Set at each showing, so the font follows the catalogue of that moment; the child labels and
  // buttons inherit it.
  setFont(CatalogueFont(kFontPixels));
  CentreOnScreen(*this);
  show();
}

QLabel* ProgressDialog::AddLabel(const char* objectName, int left, int top) {
  auto* label = new QLabel(this);
  label->setObjectName(objectName);
  // Reaches to 8 pixels before the right edge: at left 18 in a dialog 241 wide, the label is 215
  // wide.
  label->setGeometry(left, top, width() - left - kRightMargin, kLabelHeight);
  return label;
}

QPushButton* ProgressDialog::AddButton(const char* objectName, int left, int top, int width, int height) {
  auto* button = new QPushButton(this);
  button->setObjectName(objectName);
  button->setGeometry(left, top, width, height);
  return button;
}

}  // namespace quenrift
