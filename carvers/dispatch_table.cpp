#include "carvers/dispatch_table.h"

namespace quenrift {

const CarverTable& FirstWalkCarvers() {
  static const CarverTable table = [] {
    CarverTable rows{};
    return rows;
  }();
  return table;
}

Carver SecondWalkCarver() { return nullptr; }

}  // namespace quenrift
