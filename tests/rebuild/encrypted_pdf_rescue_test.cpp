#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carvers/pdf.h"
#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/raw_image.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

constexpr size_t kSector = 512;

// The ciphers qpdf encrypts with when asked for 128 and 256 bits.
struct Cipher {
  const char* name;
  const char* qpdfOptions;
};
const Cipher kCiphers[] = {{"RC4-128", "128 --"}, {"AES-128", "128 --use-aes=y --"}, {"AES-256", "256 --"}};

class EncryptedPdfRescue : public ::testing::Test {
 protected:
  std::vector<uint8_t> Encrypted(const std::vector<uint8_t>& plain, const Cipher& cipher,
                                 const std::string& userPassword = "") {
    tools.WriteFile("plain.pdf", plain);
    tools.RunOrFail("qpdf --allow-weak-crypto --encrypt '" + userPassword + "' owner " + cipher.qpdfOptions +
                    " plain.pdf encrypted.pdf");
    return tools.ReadFile("encrypted.pdf");
  }

  // Rescues the image and returns the report's entry for the PDF at offset;
  // the file itself in bytes.
  std::string RescueAt(const std::vector<uint8_t>& image, size_t offset, std::vector<uint8_t>& bytes,
                       const std::string& options = "") {
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    dir.WriteFile("image.img", image);
    const CliResult result =
        RunCli(dir, "rescue image.img --out out --quiet --no-salvage --report out/report.json " + options);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string name = PdfFileName(static_cast<int64_t>(offset));
    bytes = dir.Exists("out/" + name) ? dir.ReadFile("out/" + name) : std::vector<uint8_t>{};
    const std::vector<uint8_t> report = dir.ReadFile("out/report.json");
    const std::string text(report.begin(), report.end());
    const size_t at = text.find("\"name\":\"" + name + "\"");
    return at == std::string::npos ? "" : text.substr(at, text.find('}', at) - at);
  }

  ScratchDir dir;
  ScratchDir tools;
};

bool Has(const std::string& entry, const std::string& part) { return entry.find(part) != std::string::npos; }

// A whole encrypted PDF is intact and says where its key came from; one whose
// user password is not known is reported unchecked, never intact, until the
// password is given.
TEST_F(EncryptedPdfRescue, ReportSaysWhereTheKeyCameFrom) {
  const std::vector<uint8_t> plain = MakeRealPdf(tools.path(), 3, 2, 8000);
  const std::vector<uint8_t> open = Encrypted(plain, kCiphers[2]);
  const std::vector<uint8_t> locked = Encrypted(plain, kCiphers[2], "secret");
  RawImage image;
  image.AppendNoise(4, 1);
  const size_t openAt = image.Append(open);
  image.AppendNoise(4, 2);
  const size_t lockedAt = image.Append(locked);
  image.AppendNoise(4, 3);
  const std::vector<uint8_t> medium = image.Finish(8);
  std::vector<uint8_t> bytes;
  std::string entry = RescueAt(medium, openAt, bytes);
  EXPECT_EQ(bytes, open);
  EXPECT_TRUE(Has(entry, "\"state\":\"intact\",\"encrypted\":\"key from empty password\"")) << entry;
  entry = RescueAt(medium, lockedAt, bytes);
  EXPECT_EQ(bytes, locked);
  EXPECT_TRUE(Has(entry, "\"state\":\"unchecked\",\"encrypted\":\"no key\"")) << entry;
  entry = RescueAt(medium, lockedAt, bytes, "--password wrong --password secret");
  EXPECT_TRUE(Has(entry, "\"state\":\"intact\",\"encrypted\":\"key from given password\"")) << entry;
}

// A piece from the middle of an encrypted image's stream, with no object
// header in it, lies apart after the document's last piece: the search
// decrypts each cluster it tries and brings the document back byte for byte.
// The carve alone is damaged.
TEST_F(EncryptedPdfRescue, PieceInsideAnEncryptedStreamIsFound) {
  const std::vector<uint8_t> plain = MakeRealPdf(tools.path(), 4, 1, 60000);
  for (const Cipher& cipher : kCiphers) {
    SCOPED_TRACE(cipher.name);
    const std::vector<uint8_t> pdf = Encrypted(plain, cipher);
    const std::string text(pdf.begin(), pdf.end());
    const size_t data = text.find("stream\n", text.find("/Subtype /Image")) + 7;
    const size_t a = (data / kSector + 10) * kSector;
    const size_t b = a + 30 * kSector;
    ASSERT_LT(b, text.find("endstream", data));
    RawImage image;
    const size_t header = image.Append(Slice(pdf, 0, a));
    image.AppendNoise(3, 8);
    image.Append(Slice(pdf, b, pdf.size()));
    image.AppendNoise(2, 9);
    image.Append(Slice(pdf, a, b));
    const std::vector<uint8_t> medium = image.Finish(4);
    std::vector<uint8_t> bytes;
    const std::string carved = RescueAt(medium, header, bytes, "--no-rebuild");
    EXPECT_TRUE(Has(carved, "\"state\":\"damaged\"")) << carved;
    const std::string entry = RescueAt(medium, header, bytes);
    EXPECT_EQ(bytes, pdf);
    EXPECT_TRUE(Has(entry, "\"state\":\"rebuilt\"")) << entry;
  }
}

}  // namespace
}  // namespace quenrift
