#include "salvage/object_stream_members.h"

#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>

namespace quenrift {
namespace {

// An object stream's list of members: number and offset after /First.
std::vector<std::pair<int, size_t>> Members(const std::string& data, int count, size_t first) {
  std::istringstream header(data.substr(0, first));
  std::vector<std::pair<int, size_t>> members;
  int number = 0;
  size_t offset = 0;
  for (int i = 0; i < count && header >> number >> offset; ++i) {
    if (number <= 0 || first + offset > data.size()) break;
    if (!members.empty() && offset < members.back().second) break;  // out of order: not a sound list
    members.emplace_back(number, offset);
  }
  return members;
}

// The stream's decoded data, when it decodes; counted against the budget.
std::optional<std::string> Decoded(QPDFObjectHandle stream, SalvageBudget& budget) {
  std::shared_ptr<Buffer> data;
  try {
    data = stream.getStreamData(qpdf_dl_generalized);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!budget.SpendDecodedBytes(data->getSize())) throw SalvageBudgetSpent();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace

std::map<QPDFObjGen, int> RestoreObjectStreamMembers(QPDF& document, SalvageBudget& budget) {
  const std::map<QPDFObjGen, QPDFXRefEntry> known = document.getXRefTable();
  std::map<QPDFObjGen, int> restored;
  for (QPDFObjectHandle& stream : document.getAllObjects()) {
    budget.SpendObjectVisit();
    if (!stream.isStream()) continue;
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle count = dictionary.getKey("/N");
    QPDFObjectHandle first = dictionary.getKey("/First");
    if (!dictionary.getKey("/Type").isNameAndEquals("/ObjStm") || !count.isInteger() || !first.isInteger() ||
        count.getIntValue() < 0 || first.getIntValue() < 0) {
      continue;
    }
    const std::optional<std::string> data = Decoded(stream, budget);
    if (!data || static_cast<size_t>(first.getIntValue()) > data->size()) continue;
    const size_t start = static_cast<size_t>(first.getIntValue());
    const std::vector<std::pair<int, size_t>> members = Members(*data, count.getIntValueAsInt(), start);
    for (size_t i = 0; i < members.size(); ++i) {
      budget.SpendObjectVisit();
      const QPDFObjGen id(members[i].first, 0);
      if (known.count(id) > 0 || restored.count(id) > 0) continue;
      const size_t end = i + 1 < members.size() ? start + members[i + 1].second : data->size();
      try {
        const std::string text = data->substr(start + members[i].second, end - start - members[i].second);
        document.replaceObject(id, QPDFObjectHandle::parse(&document, text, "object stream member"));
        restored[id] = stream.getObjectID();
      } catch (const std::exception&) {
        // A member that does not parse stays lost.
      }
    }
  }
  return restored;
}

}  // namespace quenrift
