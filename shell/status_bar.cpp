/*
 * Lays out a row of sunken labels from the width table and reports mouse presses to an optional
 * callback.
 */
#include "shell/status_bar.h"

#include <QMouseEvent>

namespace quenrift {

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
  // It covers the viewer of the expanded window while the window is compact.
  setAutoFillBackground(true);
  // Runs through 0, 136, 288 and 600; each label is 2 pixels narrower than its share, which leaves
  // a gap.
  int left = 0;
  for (int panel = 0; panel < kPanelCount; ++panel) {
    auto* label = new QLabel(this);
    label->setObjectName(QString("Panel%1").arg(panel));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(2);
    const int width = kPanelWidths[static_cast<size_t>(panel)];
    label->setGeometry(left, 2, width - 2, kHeight - 2);
    panels_[static_cast<size_t>(panel)] = label;
    left += width;
  }
}

// The panel must be 0 to 3, as it indexes the array directly.
void TStatusBar::SetPanelText(int panel, const QString& text) { Panel(panel)->setText(text); }

QString TStatusBar::PanelText(int panel) const { return Panel(panel)->text(); }

void TStatusBar::mousePressEvent(QMouseEvent* event) {
  // Presses on a label pass through to the bar, with x already relative to it.
  if (onMouseDown) onMouseDown(static_cast<int>(event->position().x()));
  QWidget::mousePressEvent(event);
}

}  // namespace quenrift
