#include "salvage/object_soundness.h"

#include <algorithm>
#include <utility>

#include <string>
#include <vector>

#include "rebuild/pdf_check.h"
#include "salvage/page_check.h"

namespace quenrift {

ObjectSoundness::ObjectSoundness(QPDF& document, ByteView file, std::vector<ByteRange> damaged,
                                 std::map<QPDFObjGen, RestoredMember> restored, SalvageBudget& budget)
    : document_(document),
      file_(file),
      damaged_(std::move(damaged)),
      budget_(budget),
      restored_(std::move(restored)),
      xref_(document.getXRefTable()) {}

bool ObjectSoundness::Sound(QPDFObjectHandle object) {
  if (!object.isIndirect()) return true;
  if (object.isNull()) return false;  // qpdf reads a reference to nothing as null
  const QPDFObjGen id = object.getObjGen();
  if (const auto known = verdicts_.find(id); known != verdicts_.end()) return known->second;
  verdicts_[id] = false;  // until proven, also for a stream whose decoding throws
  const bool sound = BytesSound(id) && (!object.isStream() || Decodes(object));
  verdicts_[id] = sound;
  return sound;
}

bool ObjectSoundness::BytesSound(const QPDFObjGen& id) {
  if (const auto member = restored_.find(id); member != restored_.end()) {
    const std::string& text = member->second.text;
    PdfLexer lexer(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    return RefersToPresent(lexer.TakeValue()) && Sound(document_.getObjectByID(member->second.stream, 0));
  }
  if (!Present(id)) return false;
  const QPDFXRefEntry& entry = xref_.at(id);
  switch (entry.getType()) {
    case 1: {
      if (!StoredWhole(id, entry.getOffset())) return false;
      PdfLexer lexer(file_, entry.getOffset());
      return TakeObjectHeader(lexer) && RefersToPresent(lexer.TakeValue());
    }
    case 2: return Sound(document_.getObjectByID(entry.getObjStreamNumber(), 0));
    default: return false;
  }
}

bool ObjectSoundness::Present(const QPDFObjGen& id) {
  if (restored_.count(id) > 0) return true;
  // qpdf may have rebuilt its table from the bytes since it was taken.
  if (xref_.count(id) == 0 && !xrefRefreshed_) {
    xref_ = document_.getXRefTable();
    xrefRefreshed_ = true;
  }
  return xref_.count(id) > 0;
}

bool ObjectSoundness::RefersToPresent(const std::optional<PdfValue>& value) {
  if (!value) return false;
  // The value's own entries that a salvaged page stands without may lead to
  // lost objects; anything deeper counts.
  std::vector<const PdfValue*> pending;
  for (const auto& [key, entry] : value->entries) {
    if (!StandsWithout("/" + key)) pending.push_back(&entry);
  }
  for (const PdfValue& item : value->items) pending.push_back(&item);
  if (value->kind == PdfValue::Kind::Reference) pending.push_back(&*value);
  while (!pending.empty()) {
    const PdfValue* next = pending.back();
    pending.pop_back();
    budget_.SpendObjectVisit();
    if (next->kind == PdfValue::Kind::Reference &&
        !Present(QPDFObjGen(static_cast<int>(next->integer), static_cast<int>(next->generation)))) {
      return false;
    }
    for (const auto& entry : next->entries) pending.push_back(&entry.second);
    for (const PdfValue& item : next->items) pending.push_back(&item);
  }
  return true;
}

bool ObjectSoundness::StoredWhole(const QPDFObjGen& id, int64_t offset) {
  const LengthResolver lengths = [this](int64_t number, int64_t generation) -> std::optional<int64_t> {
    QPDFObjectHandle length = document_.getObjectByID(static_cast<int>(number), static_cast<int>(generation));
    if (!length.isInteger()) return std::nullopt;
    return length.getIntValue();
  };
  const ObjectVerdict verdict = CheckObject(file_, offset, id.getObj(), id.getGen(), &lengths);
  // The check stops at the first fault it meets: what lies after it is
  // judged object by object.
  const bool holdsDamage = std::any_of(damaged_.begin(), damaged_.end(), [&](const ByteRange& range) {
    return range.first < verdict.end && range.last >= offset;
  });
  return verdict.ok && !holdsDamage;
}

bool ObjectSoundness::Decodes(QPDFObjectHandle stream) {
  DecodedData sink(budget_, 0);
  bool attempted = false;
  // Every filter but the lossy image ones, whose decoders allocate the whole
  // picture at the size its data gives; content streams never use them.
  const bool decoded = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
  if (budget_.DecodingSpent()) throw SalvageBudgetSpent();
  return decoded;
}

}  // namespace quenrift
