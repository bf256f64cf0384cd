/*
 * Makes room for texts whose length changes with the language. FitRow goes through a row from left
 * to right, measures with NeededWidth and carries the displacement on to the following controls.
 * FitWrappedLabel handles a single label that may take several lines.
 */
#include "shell/row_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace quenrift {
namespace {

// Between a control and the label of the next one.
constexpr int kLabelLeadingGap = 6;

void SetWidthAt(QWidget& control, int left, int width) {
  control.setGeometry(left, control.y(), width, control.height());
}

}  // namespace

int NeededWidth(const QWidget& control) {
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    const QStyle* style = button->style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                       style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin;
  }
  if (qobject_cast<const QLabel*>(&control) != nullptr || qobject_cast<const QComboBox*>(&control) != nullptr ||
      qobject_cast<const QCheckBox*>(&control) != nullptr) {
    return control.sizeHint().width();
  }
  return control.width();
}

void FitRow(const std::vector<RowPlace>& row) {
  int shift = 0;
  int firstFreeX = 0;
  for (const RowPlace& place : row) {
    QWidget& control = *place.control;
    // A control is not narrowed, so fitting again with shorter texts keeps the wider layout.
    const int width = std::max(control.width(), place.neededWidth != 0 ? place.neededWidth : NeededWidth(control));
    const int labelWidth = place.label != nullptr ? std::max(place.label->width(), NeededWidth(*place.label)) : 0;
    const int labelRoom = place.label != nullptr ? labelWidth + kLabelGap + kLabelLeadingGap : 0;
    // The form's gaps stay; a longer label before a control pushes it along.
    const int left = std::max(control.x() + shift, firstFreeX + labelRoom);
    // Taken before SetWidthAt changes x(). Without labels, a control at 100 widened from 50 to 70
    // ends at 170; the next one at 160 moves to 170, the shift becomes 10, and a third at 300
    // lands on 310.
    shift = left - control.x();
    SetWidthAt(control, left, width);
    if (place.label != nullptr) SetWidthAt(*place.label, left - kLabelGap - labelWidth, labelWidth);
    firstFreeX = left + width;
  }
}

void FitWrappedLabel(QLabel& label, int maxWidth) {
  // With wrapping off the size hint is the width of the unwrapped text; with it on, Qt would
  // suggest a narrower shape of its own.
  label.setWordWrap(false);
  const int width = std::min(label.sizeHint().width(), maxWidth);
  label.setWordWrap(true);
  label.setGeometry(label.x(), label.y(), width, std::max(label.height(), label.heightForWidth(width)));
}

}  // namespace quenrift
