/*
 * Works out from an undamaged PDF which of its pages survive when given byte ranges are lost. qpdf
 * supplies the object graph and the cross-reference table, and Extent turns an object's table
 * entry into a byte range. PagesClearOf walks everything a page reaches and drops the page at the
 * first object that overlaps a lost range. ObjectStreamOfPage uses the same Extent to locate the
 * stream that holds a page's dictionary.
 */
#include "helpers/page_presence.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <qpdf/QPDF.hh>

namespace quenrift {
namespace {

// qpdf reads from this buffer without copying it, so pdf must outlive the document.
void Open(QPDF& document, const std::vector<uint8_t>& pdf) {
  document.processMemoryFile("original", reinterpret_cast<const char*>(pdf.data()), pdf.size());
}

// Where an object starts and ends: a member of an object stream lies where
// its stream does.
std::pair<int64_t, int64_t> Extent(const std::vector<uint8_t>& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                   QPDFObjGen id) {
  QPDFXRefEntry entry = xref.at(id);
  // Type 2 means the object is stored in an object stream. Such a stream always has generation 0.
  if (entry.getType() == 2) entry = xref.at(QPDFObjGen(entry.getObjStreamNumber(), 0));
  constexpr std::string_view kEndobj = "endobj";
  const auto end = std::search(pdf.begin() + entry.getOffset(), pdf.end(), kEndobj.begin(), kEndobj.end());
  return {entry.getOffset(), static_cast<int64_t>(end - pdf.begin() + kEndobj.size())};
}

}  // namespace

std::vector<int> PagesClearOf(const std::vector<uint8_t>& pdf, const std::vector<LostBytes>& lost) {
  QPDF document;
  Open(document, pdf);
  const std::map<QPDFObjGen, QPDFXRefEntry> xref = document.getXRefTable();
  const auto clear = [&](QPDFObjGen id) {
    const auto [first, end] = Extent(pdf, xref, id);
    // Ends are exclusive: an object at 100 to 200 is clear of a loss that ends at 100 or starts at
    // 200.
    return std::none_of(lost.begin(), lost.end(),
                        [&](const LostBytes& stretch) { return first < stretch.end && stretch.first < end; });
  };
  std::vector<int> whole;
  const std::vector<QPDFObjectHandle> pages = document.getAllPages();
  for (size_t page = 0; page < pages.size(); ++page) {
    std::vector<QPDFObjectHandle> pending = {pages[page]};
    std::set<QPDFObjGen> visited;
    bool ok = true;
    while (ok && !pending.empty()) {
      QPDFObjectHandle object = pending.back();
      pending.pop_back();
      if (object.isIndirect()) {
        // Shared objects are checked once per page, and reference cycles come to an end here.
        if (!visited.insert(object.getObjGen()).second) continue;
        // Only indirect objects have a table entry; a direct one lies within the object that holds
        // it, which was checked already.
        ok = clear(object.getObjGen());
      }
      QPDFObjectHandle container = object.isStream() ? object.getDict() : object;
      if (container.isDictionary()) {
        for (const std::string& key : container.getKeys()) {
          // Following /Parent would lead through the page tree to all other pages.
          if (key != "/Parent") pending.push_back(container.getKey(key));
        }
      } else if (container.isArray()) {
        for (int i = 0; i < container.getArrayNItems(); ++i) pending.push_back(container.getArrayItem(i));
      }
    }
    if (ok) whole.push_back(static_cast<int>(page));
  }
  return whole;
}

int64_t ObjectStreamOfPage(const std::vector<uint8_t>& pdf, int page) {
  QPDF document;
  Open(document, pdf);
  const QPDFObjGen id = document.getAllPages().at(static_cast<size_t>(page)).getObjGen();
  const std::map<QPDFObjGen, QPDFXRefEntry> xref = document.getXRefTable();
  if (xref.at(id).getType() != 2) throw std::runtime_error("the page's dictionary is in no object stream");
  return Extent(pdf, xref, id).first;
}

}  // namespace quenrift
