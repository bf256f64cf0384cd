#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <qpdf/QPDF.hh>

#include "engine/run_observer.h"
#include "rebuild/pdf_lexer.h"
#include "salvage/salvage_budget.h"

namespace quenrift {

// Whether one object of a damaged document may be kept. qpdf reads a damaged
// file leniently and would hand over an object cut in its middle; the check of
// rescued PDFs is strict, so an object is kept only when the check finds it
// whole where qpdf found it, it holds no damaged byte (where the check found
// the document wrong first, and the zeros that stand for unreadable sectors,
// which no check can tell from data), and its stream data decodes in full.
class ObjectSoundness {
 public:
  // restored: members of object streams qpdf did not list, with the stream
  // that holds each.
  ObjectSoundness(QPDF& document, ByteView file, std::vector<ByteRange> damaged, std::map<QPDFObjGen, int> restored,
                  SalvageBudget& budget);

  // For an indirect object: false when it is missing (a reference to nothing)
  // or broken. Direct objects are judged with the object that holds them.
  bool Sound(QPDFObjectHandle object);

 private:
  bool BytesSound(const QPDFObjGen& id);
  bool StoredWhole(const QPDFObjGen& id, int64_t offset);
  bool Decodes(QPDFObjectHandle stream);

  QPDF& document_;
  ByteView file_;
  std::vector<ByteRange> damaged_;
  SalvageBudget& budget_;
  std::map<QPDFObjGen, int> restored_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  bool xrefRefreshed_ = false;
  std::map<QPDFObjGen, bool> verdicts_;
};

}  // namespace quenrift
