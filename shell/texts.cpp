/*
 * Fetches texts and the font name from the catalogue and converts them to Qt types.
 */
#include "shell/texts.h"

#include "textmodule/text_catalogue.h"

namespace quenrift {

QString QText(int slot) { return QString::fromStdString(Text(slot)); }

QFont CatalogueFont(int pixelHeight) {
  QFont font(QString::fromUtf8(Catalogue().fontName));
  font.setPixelSize(pixelHeight);
  return font;
}

}  // namespace quenrift
