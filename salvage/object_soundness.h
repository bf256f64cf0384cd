#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <qpdf/QPDF.hh>

#include "engine/run_observer.h"
#include "rebuild/pdf_lexer.h"
#include "salvage/object_stream_members.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// Whether one object of a damaged document may be kept. qpdf reads a damaged
// file leniently and would hand over an object cut in its middle; the check of
// rescued PDFs is strict, so an object is kept only when the check finds it
// whole where qpdf found it, it holds no damaged byte (where the check found
// the document wrong first, and the zeros that stand for unreadable sectors,
// which no check can tell from data), every object it refers to is present
// (qpdf reads a reference to a lost object as null and leaves it out of a
// dictionary, so a page whose content is lost would pass as blank), and its
// stream data decodes in full.
class ObjectSoundness {
 public:
  // restored: members of object streams qpdf did not list.
  ObjectSoundness(QPDF& document, ByteView file, std::vector<ByteRange> damaged,
                  std::map<QPDFObjGen, RestoredMember> restored, SalvageBudget& budget);

  // For an indirect object: false when it is missing (a reference to nothing)
  // or broken. Direct objects are judged with the object that holds them.
  bool Sound(QPDFObjectHandle object);

 private:
  bool BytesSound(const QPDFObjGen& id);
  bool StoredWhole(const QPDFObjGen& id, int64_t offset);
  bool Present(const QPDFObjGen& id);
  bool RefersToPresent(const std::optional<PdfValue>& value);
  bool Decodes(QPDFObjectHandle stream);

  QPDF& document_;
  ByteView file_;
  std::vector<ByteRange> damaged_;
  SalvageBudget& budget_;
  std::map<QPDFObjGen, RestoredMember> restored_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  bool xrefRefreshed_ = false;
  std::map<QPDFObjGen, bool> verdicts_;
};

}  // namespace quenrift
