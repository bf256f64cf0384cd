#pragma once

#include <optional>
#include <string>

#include <qpdf/QPDF.hh>

#include "salvage/object_soundness.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// A page as it will stand on its own in the salvaged copy: its own entries
// but those that lead to other pages (parent, annotations, beads, actions),
// and what it inherits from the page tree (resources, boxes, rotation) filled
// in from whatever ancestors are left. Nothing when its parent is lost and
// with it the page's resources or media box.
std::optional<QPDFObjectHandle> StandAlonePage(QPDFObjectHandle page);

// Whether key is an entry a salvaged page stands without.
bool StandsWithout(const std::string& key);

// Whether every object reachable from start's entries (not through /Parent)
// is present and sound, and none is a page or a page tree node: the copy is
// written from what its new catalogue reaches, so another page reached here
// would bring its own broken objects along.
bool ReachesOnlySound(QPDFObjectHandle start, ObjectSoundness& objects, SalvageBudget& budget);

// Whether the page's content parses without a complaint from qpdf and every
// resource it names (fonts, images and forms, graphics states, shadings,
// colour spaces, patterns, marked-content properties) is in its resources.
// qpdf reads a reference to a lost object as null and a dictionary leaves
// such entries out, so a lost resource shows only as a name not found.
bool ContentParses(QPDF& document, QPDFObjectHandle page);

}  // namespace quenrift
