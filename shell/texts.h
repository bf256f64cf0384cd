#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace quenrift {

// Text slot N of the chosen language, ready for a control.
QString QText(int slot);

// A text of the program's own (a path, a number) for a control.
inline QString QStr(const std::string& text) { return QString::fromStdString(text); }

// The font of the chosen language at a pixel height.
QFont CatalogueFont(int pixelHeight);

}  // namespace quenrift
