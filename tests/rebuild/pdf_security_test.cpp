#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "rebuild/document_facts.h"
#include "rebuild/pdf_check.h"

namespace quenrift {
namespace {

// How qpdf encrypts a document with the standard security handler: every
// revision, cipher and key length it writes.
struct Encryption {
  const char* name;
  const char* qpdfOptions;  // between the passwords and the file names
};
const Encryption kEncryptions[] = {
    {"RC4 40-bit, revision 2", "40 --"},
    {"RC4 128-bit, revision 3", "128 --"},
    {"AES-128, revision 4", "128 --use-aes=y --"},
    {"AES-128, metadata in the clear", "128 --use-aes=y --cleartext-metadata --"},
    {"AES-128 in object streams", "128 --use-aes=y -- --object-streams=generate"},
    {"AES-256, revision 5", "256 --force-R5 --"},
    {"AES-256, revision 6", "256 --"},
    {"AES-256 in object streams", "256 -- --object-streams=generate"},
};

class EncryptedPdf : public ::testing::Test {
 protected:
  void SetUp() override { tools.WriteFile("plain.pdf", MakeRealPdf(tools.path(), 7, 2, 6000)); }

  std::vector<uint8_t> Encrypted(const Encryption& encryption, const std::string& userPassword = "") {
    tools.RunOrFail("qpdf --allow-weak-crypto --encrypt '" + userPassword + "' owner " + encryption.qpdfOptions +
                    " plain.pdf encrypted.pdf");
    return tools.ReadFile("encrypted.pdf");
  }

  ScratchDir tools;
};

// Where the data of the first image stream lies.
std::pair<size_t, size_t> ImageData(const std::vector<uint8_t>& pdf) {
  const std::string text(pdf.begin(), pdf.end());
  const size_t image = text.find("/Subtype /Image");
  const size_t data = text.find("stream", image) + 7;  // qpdf ends the keyword's line with LF
  return {data, text.find("endstream", data)};
}

TEST_F(EncryptedPdf, EveryCipherWithAnEmptyUserPasswordIsDecryptedAndChecked) {
  for (const Encryption& encryption : kEncryptions) {
    SCOPED_TRACE(encryption.name);
    const std::vector<uint8_t> pdf = Encrypted(encryption);
    const PdfVerdict verdict = CheckPdf(pdf);
    EXPECT_TRUE(verdict.intact) << static_cast<int>(verdict.damage.kind) << " at " << verdict.firstBad;
    EXPECT_EQ(verdict.encryption, PdfEncryption::KeyFromEmptyPassword);
    // The report's facts are read from decrypted strings (or the decrypted
    // metadata, where the information dictionary went into an object stream).
    const std::string year = ReadDocumentFacts(tools.ReadFile("plain.pdf")).created.value_or("D:????").substr(2, 4);
    EXPECT_NE(ReadDocumentFacts(pdf).created.value_or("").find(year), std::string::npos);
  }
}

// The check sees the decrypted data: one byte changed inside an encrypted
// image makes it inflate wrong, and the fault is placed in that stream.
TEST_F(EncryptedPdf, AChangedByteInsideAnEncryptedStreamIsFound) {
  for (const Encryption& encryption : kEncryptions) {
    SCOPED_TRACE(encryption.name);
    std::vector<uint8_t> pdf = Encrypted(encryption);
    const auto [data, end] = ImageData(pdf);
    ASSERT_LT(data + 64, end);
    const size_t changed = (data + end) / 2;
    pdf[changed] ^= 0x5A;
    const PdfVerdict verdict = CheckPdf(pdf);
    EXPECT_FALSE(verdict.intact);
    EXPECT_FALSE(verdict.StructureOnly());
    EXPECT_EQ(verdict.damage.kind, PdfDamageKind::FlateData);
    // Inflating notices the fault at or after the changed byte; AES garbles its whole block.
    EXPECT_GE(verdict.firstBad, static_cast<int64_t>(changed) - 32);
    EXPECT_LE(verdict.firstBad, static_cast<int64_t>(end));
  }
}

// Without the user password the streams cannot be read: the document is
// checked on its structure alone and never called intact, whether its
// streams are sound or not; a password given opens it, the user's or the owner's.
TEST_F(EncryptedPdf, AnUnknownUserPasswordLeavesOnlyTheStructureChecked) {
  for (const Encryption& encryption : {kEncryptions[1], kEncryptions[2], kEncryptions[6]}) {
    SCOPED_TRACE(encryption.name);
    std::vector<uint8_t> pdf = Encrypted(encryption, "secret");
    const PdfVerdict locked = CheckPdf(pdf);
    EXPECT_FALSE(locked.intact);
    EXPECT_TRUE(locked.StructureOnly());
    EXPECT_EQ(locked.encryption, PdfEncryption::NoKey);
    EXPECT_FALSE(ReadDocumentFacts(pdf).created) << "strings that cannot be decrypted are left out";
    for (const PdfPasswords& passwords : {PdfPasswords{"wrong", "secret"}, PdfPasswords{"owner"}}) {
      const PdfVerdict opened = CheckPdf(pdf, passwords);
      EXPECT_TRUE(opened.intact) << passwords.back();
      EXPECT_EQ(opened.encryption, PdfEncryption::KeyFromGivenPassword);
    }
    const auto [data, end] = ImageData(pdf);
    pdf[(data + end) / 2] ^= 0x5A;
    EXPECT_TRUE(CheckPdf(pdf).StructureOnly()) << "a stream's contents are not judged without the key";
    EXPECT_EQ(CheckPdf(pdf, {"secret"}).damage.kind, PdfDamageKind::FlateData);
    const std::vector<uint8_t> cut(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(pdf.size() - 200));
    EXPECT_EQ(CheckPdf(cut).damage.kind, PdfDamageKind::NoStartXref);
  }
}

}  // namespace
}  // namespace quenrift
