#include "carvers/dispatch_table.h"

#include "carvers/pdf.h"
#include "engine/type_codes.h"

namespace quenrift {

const CarverTable& FirstWalkCarvers() {
  static const CarverTable table = [] {
    CarverTable rows{};
    rows[kTypePdf] = CarvePdf;
    return rows;
  }();
  return table;
}

Carver SecondWalkCarver() { return nullptr; }

}  // namespace quenrift
