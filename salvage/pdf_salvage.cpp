#include "salvage/pdf_salvage.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "rebuild/pdf_check.h"
#include "salvage/object_soundness.h"
#include "salvage/object_stream_members.h"
#include "salvage/own_cross_reference.h"
#include "salvage/page_candidates.h"
#include "salvage/page_check.h"

namespace quenrift {
namespace {

// repair: whether qpdf may rebuild what it finds wrong in the bytes.
void Open(QPDF& document, const std::vector<uint8_t>& bytes, bool repair = true) {
  document.setSuppressWarnings(true);
  document.setAttemptRecovery(repair);
  document.processMemoryFile("damaged PDF", reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The pages of the document that check out, as pages standing alone.
std::vector<QPDFObjectHandle> SoundPages(QPDF& document, const PageCandidates& candidates, ObjectSoundness& objects,
                                         SalvageBudget& budget) {
  std::vector<QPDFObjectHandle> kept;
  for (QPDFObjectHandle page : candidates.pages) {
    if (!objects.Sound(page)) continue;
    std::optional<QPDFObjectHandle> alone = StandAlonePage(page);
    if (!alone) continue;
    QPDFObjectHandle standing = document.makeIndirectObject(*alone);
    if (ReachesOnlySound(standing, objects, budget) && ContentParses(document, standing)) kept.push_back(standing);
  }
  return kept;
}

// The document information, when it and all it refers to check out.
std::optional<QPDFObjectHandle> SoundInfo(QPDF& document, ObjectSoundness& objects, SalvageBudget& budget) {
  QPDFObjectHandle info = document.getTrailer().getKey("/Info");
  if (!info.isIndirect() || !info.isDictionary()) return std::nullopt;
  if (!objects.Sound(info) || !ReachesOnlySound(info, objects, budget)) return std::nullopt;
  return info;
}

// Puts the kept pages under a new page tree and catalogue and makes them the
// document's: the writer takes only what the trailer reaches, so nothing of
// the lost pages is written.
void ReplaceCatalogue(QPDF& document, const std::vector<QPDFObjectHandle>& pages,
                      const std::optional<QPDFObjectHandle>& info) {
  QPDFObjectHandle tree = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle page : pages) {
    page.replaceKey("/Parent", tree);
    kids.appendItem(page);
  }
  tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  QPDFObjectHandle catalogue = QPDFObjectHandle::newDictionary();
  catalogue.replaceKey("/Type", QPDFObjectHandle::newName("/Catalog"));
  catalogue.replaceKey("/Pages", tree);

  QPDFObjectHandle trailer = document.getTrailer();
  // /Size stays for qpdf, which writes its own.
  for (const std::string& key : trailer.getKeys()) {
    if (key != "/Size") trailer.removeKey(key);
  }
  trailer.replaceKey("/Root", document.makeIndirectObject(catalogue));
  if (info) trailer.replaceKey("/Info", *info);
  document.updateAllPagesCache();
}

std::vector<uint8_t> Write(QPDF& document, const std::string& version) {
  QPDFWriter writer(document);
  writer.setOutputMemory();
  writer.setPreserveEncryption(false);
  writer.setDeterministicID(true);
  writer.setMinimumPDFVersion(version);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  const uint8_t* start = buffer->getBuffer();
  return std::vector<uint8_t>(start, start + buffer->getSize());
}

// Whether qpdf reads the written copy without repairing anything, with the
// pages it should hold.
bool ReadsBackWhole(const std::vector<uint8_t>& bytes, size_t pages) {
  QPDF copy;
  Open(copy, bytes, false);
  return copy.getAllPages().size() == pages && !copy.anyWarnings();
}

// bytes: the damaged file, and maybe a cross-reference table of its own after
// it (then qpdf repairs nothing), which the damage ranges and the check of the
// objects know nothing of.
std::optional<SalvagedDocument> Salvage(const std::vector<uint8_t>& bytes, size_t fileSize,
                                        const std::vector<ByteRange>& damaged, const SalvageLimits& limits,
                                        SalvageBudget& budget) {
  QPDF document;
  Open(document, bytes, bytes.size() == fileSize);
  std::map<QPDFObjGen, RestoredMember> restored = RestoreObjectStreamMembers(document, budget);
  const PageCandidates candidates = FindPages(document, limits);
  ObjectSoundness objects(document, ByteView(bytes).first(fileSize), damaged, std::move(restored), budget);
  const std::vector<QPDFObjectHandle> pages = SoundPages(document, candidates, objects, budget);
  if (pages.empty()) return std::nullopt;
  const std::optional<QPDFObjectHandle> info = SoundInfo(document, objects, budget);
  const std::string version = document.getPDFVersion();
  ReplaceCatalogue(document, pages, info);

  SalvagedDocument salvaged;
  salvaged.bytes = Write(document, version);
  if (!ReadsBackWhole(salvaged.bytes, pages.size())) return std::nullopt;
  salvaged.pages = static_cast<int64_t>(pages.size());
  if (candidates.total && *candidates.total >= salvaged.pages) salvaged.pagesTotal = candidates.total;
  return salvaged;
}

}  // namespace

std::optional<SalvagedDocument> SalvagePdf(ByteView file, const SalvageLimits& limits,
                                           const std::vector<ByteRange>& unreadable) {
  // The rebuild's holes belong to the layouts it tried, not to these bytes;
  // the check tells where these go wrong.
  const PdfVerdict verdict = CheckPdf(file);
  std::vector<ByteRange> damaged = unreadable;
  if (!verdict.intact) damaged.push_back({verdict.firstBad, verdict.firstBad});
  SalvageBudget budget(limits);
  try {
    std::optional<SalvagedDocument> salvaged =
        Salvage(std::vector<uint8_t>(file.begin(), file.end()), file.size(), damaged, limits, budget);
    if (salvaged) return salvaged;
  } catch (const SalvageBudgetSpent&) {
    return std::nullopt;
  } catch (const std::exception&) {
    // qpdf found no trailer to start from: the document's own objects are all there is.
  }
  // Also when qpdf's repair kept no page: it may have started from a trailer
  // of stale data rather than from this document's objects.
  try {
    const std::optional<std::vector<uint8_t>> listed = WithOwnCrossReference(file, budget);
    if (listed) return Salvage(*listed, file.size(), damaged, limits, budget);
  } catch (const std::exception&) {
    // Out of its work, or nothing qpdf can read: no copy.
  }
  return std::nullopt;
}

}  // namespace quenrift
