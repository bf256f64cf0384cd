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

// Asks the dictionary itself rather than qpdf's page list, which a lost page
// tree cannot give.
bool IsPageOrTreeNode(QPDFObjectHandle object) {
  if (!object.isDictionary()) return false;
  QPDFObjectHandle type = object.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

// A resource a content stream names: its category in /Resources and its name.
struct NamedResource {
  std::string category;
  std::string name;
  bool operator<(const NamedResource& other) const {
    return category != other.category ? category < other.category : name < other.name;
  }
};

// The category of the resource an operator names, and which of its operands
// names it (counted from the last).
struct ResourceOperator {
  const char* op;
  const char* category;
  size_t fromLast;
};
constexpr std::array<ResourceOperator, 10> kResourceOperators = {{
    {"Do", "/XObject", 0},
    {"Tf", "/Font", 1},
    {"gs", "/ExtGState", 0},
    {"sh", "/Shading", 0},
    {"cs", "/ColorSpace", 0},
    {"CS", "/ColorSpace", 0},
    {"scn", "/Pattern", 0},
    {"SCN", "/Pattern", 0},
    {"BDC", "/Properties", 0},
    {"DP", "/Properties", 0},
}};

// Colour spaces named without a resource.
bool IsDeviceColourSpace(const std::string& name) {
  return name == "/DeviceGray" || name == "/DeviceRGB" || name == "/DeviceCMYK" || name == "/Pattern";
}

// Collects the resources a content stream names; draws nothing.
class ResourceNames final : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    for (const ResourceOperator& named : kResourceOperators) {
      if (op != named.op || operands_.size() <= named.fromLast) continue;
      QPDFObjectHandle operand = operands_[operands_.size() - 1 - named.fromLast];
      if (!operand.isName()) continue;
      const std::string name = operand.getName();
      if (std::string(named.category) == "/ColorSpace" && IsDeviceColourSpace(name)) continue;
      used_.insert({named.category, name});
    }
    operands_.clear();
  }
  void handleEOF() override {}

  const std::set<NamedResource>& used() const { return used_; }

 private:
  std::vector<QPDFObjectHandle> operands_;
  std::set<NamedResource> used_;
};

}  // namespace

bool StandsWithout(const std::string& key) {
  for (const char* left : kLeftOut) {
    if (key == left) return true;
  }
  return false;
}

std::optional<QPDFObjectHandle> StandAlonePage(QPDFObjectHandle page) {
  QPDFObjectHandle alone = QPDFObjectHandle::newDictionary();
  for (const std::string& key : page.getKeys()) {
    if (!StandsWithout(key)) alone.replaceKey(key, page.getKey(key));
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
  ResourceNames names;
  try {
    QPDFPageObjectHelper(page).parseContents(&names);
  } catch (const std::exception&) {
    return false;
  }
  if (!document.getWarnings().empty()) return false;
  QPDFObjectHandle resources = page.getKey("/Resources");
  for (const NamedResource& used : names.used()) {
    if (resources.getKey(used.category).getKey(used.name).isNull()) return false;
  }
  return true;
}

}  // namespace quenrift
