#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

namespace quenrift {

// Between a right-aligned label and the control it names.
inline constexpr int kLabelGap = 3;

// One place of a row of the form: a control and the right-aligned label
// before it that names it, if any. neededWidth 0: the control's text decides.
struct RowPlace {
  QLabel* label = nullptr;
  QWidget* control = nullptr;
  int neededWidth = 0;
};

// Widens each control of a row, left to right, to the width its text needs in
// the window's language and font, and moves everything after it along by as
// much, so that no text is cut off and no two controls overlap. Where every
// text fits, the places of the form stay as they are. Labels keep their right
// edge just before their control.
void FitRow(const std::vector<RowPlace>& row);

// The width a control needs to show its text in full: a button its text and
// the style's margins (its size hint holds a minimum width that is no text's),
// a label, list or check box its size hint; a field what it has.
int NeededWidth(const QWidget& control);

// A label of more than one line's worth of text: as wide as its text, at most
// maxWidth, wrapped at words below that and as high as its lines.
void FitWrappedLabel(QLabel& label, int maxWidth);

}  // namespace quenrift
