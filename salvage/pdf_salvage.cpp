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
#include "salvage/page_candidates.h"
#include "salvage/page_check.h"

namespace quenrift {
namespace {

// Some damaged documents lose their last trailer with the cross-reference
// data before it; qpdf then refuses them even though their objects are all
// there. Read once more with an empty trailer after the end, qpdf finds the
// objects, and the pages are taken from among them.
constexpr char kBareTrailer[] = "\ntrailer\n<< /Size 1 >>\n";

void Open(QPDF& document, const std::vector<uint8_t>& bytes) {
  document.setSuppressWarnings(true);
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
  copy.setAttemptRecovery(false);
  Open(copy, bytes);
  return copy.getAllPages().size() == pages && !copy.anyWarnings();
}

// bytes: the damaged file, and maybe a trailer after it, which the damage
// ranges and the check of the objects know nothing of.
std::optional<SalvagedDocument> Salvage(const std::vector<uint8_t>& bytes, size_t fileSize,
                                        const std::vector<ByteRange>& damaged, const SalvageLimits& limits) {
  QPDF document;
  Open(document, bytes);
  SalvageBudget budget(limits);
  std::map<QPDFObjGen, int> restored = RestoreObjectStreamMembers(document, budget);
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
  std::vector<uint8_t> bytes(file.begin(), file.end());
  for (const bool withTrailer : {false, true}) {
    if (withTrailer) bytes.insert(bytes.end(), kBareTrailer, kBareTrailer + sizeof kBareTrailer - 1);
    try {
      return Salvage(bytes, file.size(), damaged, limits);
    } catch (const SalvageBudgetSpent&) {
      return std::nullopt;
    } catch (const std::exception&) {
      // qpdf could not make a document of it; once more with a trailer it can start from.
    }
  }
  return std::nullopt;
}

}  // namespace quenrift
