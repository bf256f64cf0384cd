/*
 * Recovers objects held inside object streams that qpdf's table does not list.
 * RestoreObjectStreamMembers walks the document's streams, has Decoded inflate each object stream
 * and Members read the list at its front, then cuts out each unknown member's text, parses it and
 * puts it into the document. The table is copied before the first member goes in, so known means
 * known to qpdf beforehand.
 */
#include "salvage/object_stream_members.h"

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quenrift {
namespace {

// An object stream's list of members: number and offset after /First.
std::vector<std::pair<int, size_t>> Members(const std::string& data, int count, size_t first) {
  // Cut at First, so that digits in the members' own text are never read as part of the list.
  std::istringstream header(data.substr(0, first));
  std::vector<std::pair<int, size_t>> members;
  int number = 0;
  size_t offset = 0;
  // A list that ends early or turns unsound keeps the members read up to that point.
  for (int i = 0; i < count && header >> number >> offset; ++i) {
    if (number <= 0 || first + offset > data.size()) break;
    if (!members.empty() && offset < members.back().second) break;  // out of order: not a sound list
    members.emplace_back(number, offset);
  }
  return members;
}

// An object stream's output, at most this much: its members are small objects.
constexpr size_t kMostObjectStreamBytes = 64 << 20;

// The stream's decoded data, when it decodes whole within what is kept.
std::optional<std::string> Decoded(QPDFObjectHandle stream, SalvageBudget& budget) {
  DecodedData data(budget, kMostObjectStreamBytes);
  bool attempted = false;
  const bool decoded = stream.pipeStreamData(&data, &attempted, 0, qpdf_dl_generalized, true, false);
  // Asked before the result is looked at: decoding that stopped because the budget ran out must
  // end the whole run, not pass for a broken stream.
  if (budget.DecodingSpent()) throw SalvageBudgetSpent();
  if (!decoded) return std::nullopt;
  return data.kept();
}

}  // namespace

std::map<QPDFObjGen, RestoredMember> RestoreObjectStreamMembers(QPDF& document, SalvageBudget& budget) {
  const std::map<QPDFObjGen, QPDFXRefEntry> known = document.getXRefTable();
  std::map<QPDFObjGen, RestoredMember> restored;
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
      // An object qpdf knows is never replaced, and of several streams holding the same number the
      // first one met counts.
      if (known.count(id) > 0 || restored.count(id) > 0) continue;
      // A member ends where the next begins, the last with the data. With First 20, offsets 0 and
      // 15 and 60 bytes of data, the members take bytes 20 to 34 and 35 to 59.
      const size_t end = i + 1 < members.size() ? start + members[i + 1].second : data->size();
      try {
        std::string text = data->substr(start + members[i].second, end - start - members[i].second);
        // Parsing comes first, so a member that throws changes neither the document nor the
        // returned map.
        document.replaceObject(id, QPDFObjectHandle::parse(&document, text, "object stream member"));
        restored[id] = {stream.getObjectID(), std::move(text)};
      } catch (const std::exception&) {
        // A member that does not parse stays lost.
      }
    }
  }
  return restored;
}

}  // namespace quenrift
