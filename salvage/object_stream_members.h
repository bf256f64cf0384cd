#pragma once

#include <map>
#include <string>

#include <qpdf/QPDF.hh>

#include "salvage/salvage_budget.h"

namespace quenrift {

// A member of an object stream as the stream holds it: the number of the
// stream, whose soundness is the member's, and the member's own text, which
// tells what it refers to (qpdf leaves a reference to a lost object out of a
// dictionary it reads).
struct RestoredMember {
  int stream = 0;
  std::string text;
};

// When the cross-reference stream is lost, qpdf finds the objects of the file
// by their "n g obj" headers, and the objects inside object streams, page
// dictionaries among them, stay unknown to it. Each object stream found is
// read here, and every member it holds that qpdf does not know is put into
// the document. Returns the members put in.
std::map<QPDFObjGen, RestoredMember> RestoreObjectStreamMembers(QPDF& document, SalvageBudget& budget);

}  // namespace quenrift
