#pragma once

#include <map>

#include <qpdf/QPDF.hh>

#include "salvage/salvage_budget.h"

namespace quenrift {

// When the cross-reference stream is lost, qpdf finds the objects of the file
// by their "n g obj" headers, and the objects inside object streams, page
// dictionaries among them, stay unknown to it. Each object stream found is
// read here, and every member it holds that qpdf does not know is put into
// the document. Returns the members put in, each with the number of the
// stream that holds it, whose soundness is theirs.
std::map<QPDFObjGen, int> RestoreObjectStreamMembers(QPDF& document, SalvageBudget& budget);

}  // namespace quenrift
