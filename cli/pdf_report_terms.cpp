/*
 * Maps a PDF's state and its damage kind to fixed words, and looks up the deleted entry that
 * belongs to a sector.
 */
#include "cli/pdf_report_terms.h"

namespace quenrift {

const char* StateName(PdfState state) {
  switch (state) {
    case PdfState::Intact: return "intact";
    case PdfState::Rebuilt: return "rebuilt";
    case PdfState::Unchecked: return "unchecked";
    // Falls out of the switch to the last return, so a value outside the enum also reads as
    // damaged. Without a default label, a compiler can warn when a new state has no case.
    case PdfState::Damaged: break;
  }
  return "damaged";
}

const char* DamageName(PdfDamageKind kind) {
  switch (kind) {
    case PdfDamageKind::NoHeader: return "no-header";
    case PdfDamageKind::NoStartXref: return "no-startxref";
    case PdfDamageKind::CrossReference: return "cross-reference";
    case PdfDamageKind::ObjectMissing: return "object-missing";
    case PdfDamageKind::ObjectValue: return "object-value";
    case PdfDamageKind::StreamLength: return "stream-length";
    case PdfDamageKind::FlateData: return "flate-data";
    case PdfDamageKind::Ascii85Data: return "ascii85-data";
    case PdfDamageKind::JpegData: return "jpeg-data";
    case PdfDamageKind::MetadataText: return "metadata-text";
    case PdfDamageKind::EndobjMissing: return "endobj-missing";
    case PdfDamageKind::MemberMissing: return "member-missing";
    case PdfDamageKind::RevisionCut: return "revision-cut";
    case PdfDamageKind::EncryptedData: return "encrypted-data";
    case PdfDamageKind::SignatureDigest: return "signature-digest";
    // A kind with no case of its own would also come out as "none", so each new kind needs a line
    // here.
    case PdfDamageKind::None: break;
  }
  return "none";
}

const DeletedName* DeletedEntry(const std::optional<FileSystemReading>& fileSystem, SectorNumber sector) {
  // Two levels can be empty: no reading was made, or one was made that gave no map. Both are
  // tested before the map is used.
  if (!fileSystem || !fileSystem->map) return nullptr;
  return DeletedNameAt(fileSystem->map->deletedNames, sector);
}

}  // namespace quenrift
