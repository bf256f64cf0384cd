#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helpers/cli_runner.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Saves an edit of from as an incremental update, the way an editor built on
// MuPDF does: the document's title and a note of some length changed,
// appended after its "%%EOF".
void SaveEditedIncrementally(const ScratchDir& dir, const std::string& from, const std::string& to) {
  dir.RunOrFail("cat > edit.js <<'EOF'\n"
                "var doc = new PDFDocument(scriptArgs[0]);\n"
                "var info = doc.getTrailer().get('Info');\n"
                "info.put('Title', doc.newString('Edited after saving'));\n"
                "info.put('Subject', doc.newString(new Array(120).join('A note written after the first save. ')));\n"
                "doc.save(scriptArgs[1], 'incremental');\n"
                "EOF\n"
                "cp " + from + " " + to + " && mutool run edit.js " + to + " " + to);
}

// Signs from with a throwaway self-signed certificate, as poppler's signer
// appends the signature: a new revision holding the signature field.
void Sign(const ScratchDir& dir, const std::string& from, const std::string& to) {
  dir.RunOrFail("[ -d nss ] || { mkdir nss && certutil -N -d sql:nss --empty-password && "
                "head -c 64 /dev/urandom > noise && "
                "certutil -S -s 'CN=Quenrift Test' -n signer -x -t CT,C,C -d sql:nss -z noise -k rsa -g 2048 "
                ">/dev/null 2>&1; }; pdfsig -nssdir sql:nss -add-signature -nick signer " + from + " " + to +
                " 2>/dev/null; [ -s " + to + " ]");
}

// The documents of one volume: real PDFs, each edited or signed after it was
// first saved, with classic cross-reference tables and with streams.
std::map<std::string, std::vector<uint8_t>> MakeUpdatedPdfs(const ScratchDir& dir) {
  dir.WriteFile("plain.pdf", MakeRealPdf(dir.path(), 21, 2, 9000));
  dir.RunOrFail("qpdf --object-streams=generate plain.pdf packed.pdf");
  SaveEditedIncrementally(dir, "plain.pdf", "edited.pdf");
  SaveEditedIncrementally(dir, "packed.pdf", "edited-packed.pdf");
  Sign(dir, "plain.pdf", "signed.pdf");
  Sign(dir, "edited-packed.pdf", "signed-twice-saved.pdf");
  std::map<std::string, std::vector<uint8_t>> pdfs;
  for (const char* name : {"edited.pdf", "edited-packed.pdf", "signed.pdf", "signed-twice-saved.pdf"}) {
    pdfs[name] = dir.ReadFile(name);
  }
  return pdfs;
}

struct Rescued {
  std::vector<std::vector<uint8_t>> files;
  std::string report;
};

Rescued RescueInto(const ScratchDir& dir, const std::string& source, const std::string& folder,
                   const std::string& options) {
  fs::create_directory(dir / folder);
  const CliResult result = RunCli(dir, "rescue " + source + " --out " + folder + " --quiet --report " + folder +
                                           ".json " + options);
  EXPECT_EQ(result.status, 0) << result.err;
  Rescued rescued;
  for (const auto& entry : fs::directory_iterator(dir / folder)) {
    rescued.files.push_back(ReadWholeFile(entry.path().string()));
  }
  rescued.report = TextOf(dir.ReadFile(folder + ".json"));
  return rescued;
}

// An edit or a signature is appended after the first "%%EOF": a rescue that
// stopped there would give the first revision, a consistent PDF that checks
// out, and the user would lose the edit while told the file is intact.
TEST(UpdatedPdfRescue, EveryRevisionComesBackOnAVolumeWithOrWithoutItsFileSystem) {
  ScratchDir dir;
  const std::map<std::string, std::vector<uint8_t>> pdfs = MakeUpdatedPdfs(dir);
  dir.RunOrFail("mkfs.vfat -F 32 -C volume.img 65536 >/dev/null");
  for (const auto& [name, bytes] : pdfs) {
    dir.RunOrFail("mcopy -i volume.img " + name + " ::/ && mdel -i volume.img ::/" + name);
  }
  for (const char* options : {"", "--no-fs"}) {
    SCOPED_TRACE(options);
    const Rescued rescued = RescueInto(dir, "volume.img", options[0] ? "raw" : "fs", options);
    for (const auto& [name, bytes] : pdfs) {
      EXPECT_EQ(std::count(rescued.files.begin(), rescued.files.end(), bytes), 1) << name;
    }
    EXPECT_NE(rescued.report.find("\"rescued\":4"), std::string::npos) << rescued.report;
    EXPECT_EQ(rescued.report.find("\"state\":\"damaged\""), std::string::npos) << rescued.report;
  }
}

// An edited PDF whose file went on in another place on the medium after the
// sector where its update began, with other data in between. Where the rest
// still lies, the rebuild finds it; where it was overwritten, the file written
// holds the first revision and says that a later one was cut off.
TEST(UpdatedPdfRescue, AnUpdateCutFromItsDocumentIsRebuiltOrNamed) {
  ScratchDir dir;
  dir.WriteFile("plain.pdf", MakeRealPdf(dir.path(), 22, 1, 6000));
  SaveEditedIncrementally(dir, "plain.pdf", "edited.pdf");
  const std::vector<uint8_t> plain = dir.ReadFile("plain.pdf");
  const std::vector<uint8_t> edited = dir.ReadFile("edited.pdf");
  ASSERT_GT(edited.size(), plain.size());
  ASSERT_TRUE(std::equal(plain.begin(), plain.end(), edited.begin()));
  ASSERT_NE(plain.size() % 512, 0u);

  // The first piece ends at the sector where the update begins; the rest
  // lies 40 sectors on, random data in between.
  const size_t firstPiece = (plain.size() + 511) / 512 * 512;
  ASSERT_GT(edited.size(), firstPiece + 512);
  constexpr size_t kHeaderAt = 8 * 512;
  const size_t restAt = kHeaderAt + firstPiece + 40 * 512;
  for (const bool restKept : {true, false}) {
    SCOPED_TRACE(restKept ? "the rest kept" : "the rest overwritten");
    std::vector<uint8_t> image = SeededBytes(restAt + edited.size() + 64 * 512, 31);
    std::copy(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(firstPiece),
              image.begin() + kHeaderAt);
    if (restKept) {
      std::copy(edited.begin() + static_cast<std::ptrdiff_t>(firstPiece), edited.end(),
                image.begin() + static_cast<std::ptrdiff_t>(restAt));
    }
    dir.WriteFile("raw.img", image);
    const std::string folder = restKept ? "kept" : "lost";
    const Rescued rescued = RescueInto(dir, "raw.img", folder, "--no-salvage");
    EXPECT_EQ(rescued.report.find("\"state\":\"intact\""), std::string::npos) << rescued.report;
    if (restKept) {
      EXPECT_EQ(std::count(rescued.files.begin(), rescued.files.end(), edited), 1);
      EXPECT_NE(rescued.report.find("\"state\":\"rebuilt\""), std::string::npos) << rescued.report;
    } else {
      EXPECT_EQ(std::count(rescued.files.begin(), rescued.files.end(), plain), 1);
      EXPECT_NE(rescued.report.find("\"damage\":\"revision-cut\""), std::string::npos) << rescued.report;
    }
  }
}

}  // namespace
}  // namespace quenrift
