#include "salvage/page_check.h"

#include <array>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFPageObjectHelper.hh>

namespace quenrift {
namespace {

// Entries a page may take from its ancestors in the page tree.
constexpr std::array<const char*, 4> kInherited = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
// Entries that lead to other pages; a salvaged page stands without them.
constexpr std::array<const char*, 4> kLeftOut = {"/Parent", "/Annots", "/B", "/AA"};
// Deeper page trees than this are taken as a loop.
constexpr int kMostAncestors = 64;

bool LeftOut(const std::string& key) {
  for (const char* left : kLeftOut) {
    if (key == left) return true;
  }
  return false;
}

// Asks the dictionary itself rather than qpdf's page list, which a lost page
// tree cannot give.
bool IsPageOrTreeNode(QPDFObjectHandle object) {
  if (!object.isDictionary()) return false;
  QPDFObjectHandle type = object.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

// Takes part in nothing the content stream of a page draws.
class DiscardContent final : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle /*object*/) override {}
  void handleEOF() override {}
};

}  // namespace

std::optional<QPDFObjectHandle> StandAlonePage(QPDFObjectHandle page) {
  QPDFObjectHandle alone = QPDFObjectHandle::newDictionary();
  for (const std::string& key : page.getKeys()) {
    if (!LeftOut(key)) alone.replaceKey(key, page.getKey(key));
  }
  QPDFObjectHandle ancestor = page.getKey("/Parent");
  for (int depth = 0; depth < kMostAncestors && ancestor.isDictionary(); ++depth) {
    for (const char* key : kInherited) {
      if (!alone.hasKey(key) && ancestor.hasKey(key)) alone.replaceKey(key, ancestor.getKey(key));
    }
    ancestor = ancestor.getKey("/Parent");
  }
  const bool parentLost = page.hasKey("/Parent") && !page.getKey("/Parent").isDictionary();
  if (parentLost && (!alone.hasKey("/Resources") || !alone.getKey("/MediaBox").isRectangle())) return std::nullopt;
  if (!alone.getKey("/MediaBox").isRectangle()) {
    // A page whose file never gave its size: US Letter, as viewers assume.
    alone.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, 612, 792}));
  }
  if (!alone.hasKey("/Resources")) alone.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  alone.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  return alone;
}

bool ReachesOnlySound(QPDFObjectHandle start, ObjectSoundness& objects, SalvageBudget& budget) {
  std::vector<QPDFObjectHandle> pending;
  std::set<QPDFObjGen> visited;
  for (const std::string& key : start.getKeys()) {
    if (key != "/Parent") pending.push_back(start.getKey(key));
  }
  while (!pending.empty()) {
    QPDFObjectHandle object = pending.back();
    pending.pop_back();
    budget.SpendObjectVisit();
    if (object.isIndirect()) {
      if (!visited.insert(object.getObjGen()).second) continue;
      if (!objects.Sound(object)) return false;
    }
    QPDFObjectHandle container = object.isStream() ? object.getDict() : object;
    if (IsPageOrTreeNode(container)) return false;
    if (container.isDictionary()) {
      for (const std::string& key : container.getKeys()) pending.push_back(container.getKey(key));
    } else if (container.isArray()) {
      for (int i = 0; i < container.getArrayNItems(); ++i) pending.push_back(container.getArrayItem(i));
    }
  }
  return true;
}

bool ContentParses(QPDF& document, QPDFObjectHandle page) {
  // Warnings are kept until taken; taking them also keeps their number bounded.
  document.getWarnings();
  try {
    DiscardContent discard;
    QPDFPageObjectHelper(page).parseContents(&discard);
  } catch (const std::exception&) {
    return false;
  }
  return document.getWarnings().empty();
}

}  // namespace quenrift
