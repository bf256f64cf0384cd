#include "salvage/object_soundness.h"

#include <algorithm>
#include <utility>

#include "rebuild/pdf_check.h"

namespace quenrift {

ObjectSoundness::ObjectSoundness(QPDF& document, ByteView file, std::vector<ByteRange> damaged,
                                 std::map<QPDFObjGen, int> restored, SalvageBudget& budget)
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
    return Sound(document_.getObjectByID(member->second, 0));
  }
  auto entry = xref_.find(id);
  // qpdf may have rebuilt its table from the bytes since it was taken.
  if (entry == xref_.end() && !xrefRefreshed_) {
    xref_ = document_.getXRefTable();
    xrefRefreshed_ = true;
    entry = xref_.find(id);
  }
  if (entry == xref_.end()) return false;
  switch (entry->second.getType()) {
    case 1: return StoredWhole(id, entry->second.getOffset());
    case 2: return Sound(document_.getObjectByID(entry->second.getObjStreamNumber(), 0));
    default: return false;
  }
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
