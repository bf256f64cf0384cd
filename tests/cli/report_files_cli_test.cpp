/*
 * Runs the rescue command on a FAT32 volume holding three deleted PDFs and checks the JSON and
 * DFXML reports it writes. The fixture builds the volume, an empty target folder and a Python
 * script. The first test runs the rescue, then lets the script compare both reports with the
 * rescued files and the raw image, and last holds the DFXML against its schema. The second test
 * passes report paths that must be refused and expects the target folder to stay empty. Both tests
 * rely on the fixture's file names, which the script repeats literally.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/cli_runner.h"
#include "helpers/dfxml_schema.h"
#include "helpers/pdf_maker.h"
#include "helpers/scratch_dir.h"

namespace quenrift {
namespace {

namespace fs = std::filesystem;

// Reads both reports of a run and holds them against the rescued files and
// the image: every digest is the file's own, the DFXML byte runs read from
// the image give the file byte for byte, and the JSON says what ran.
constexpr const char* kReportCheck = R"PY(
import hashlib, json, os, re, sys
import xml.etree.ElementTree as ET

report = json.load(open("out/quenrift-report.json"))
image = open("volume.img", "rb").read()
iso = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
assert report["program"].startswith("quenrift-cli "), report["program"]
assert report["source"]["path"] == "volume.img", report["source"]
assert report["source"]["sectors"] * report["source"]["bytesPerSector"] == len(image), report["source"]
assert report["source"]["geometryFrom"] == "boot sector", report["source"]
assert report["options"] == {"reason": "deleted"}, report["options"]
assert iso.match(report["started"]) and iso.match(report["ended"]), (report["started"], report["ended"])
assert report["stopped"] is False
assert report["hitTypes"]["22"] == "pdf", report["hitTypes"]
sectors = [f["sector"] for f in report["files"]]
assert len(sectors) == 3 and sectors == sorted(sectors), sectors
digests = {}
for f in report["files"]:
    data = open(os.path.join("out", f["name"]), "rb").read()
    assert f["sha256"] == hashlib.sha256(data).hexdigest(), f["name"]
    digests[f["name"]] = f["sha256"]

ns = {"d": "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML"}
root = ET.parse("report.dfxml").getroot()
own = "{urn:quenrift:dfxml:1}"
assert root.find("d:source/d:image_filename", ns).text == "volume.img"
assert int(root.find("d:volume/d:byte_runs/d:byte_run", ns).get("len")) == len(image)
assert root.find("d:volume/d:ftype_str", ns).text == "fat32"
assert root.find("d:creator/d:program", ns).text == "quenrift-cli"
assert root.find("d:creator/d:version", ns).text == report["program"].split(" ")[1]
assert root.find("d:creator/d:execution_environment/d:command_line", ns).text == \
    "quenrift-cli rescue volume.img --out out --quiet --reason deleted --dfxml report.dfxml"
assert root.find("d:creator/d:execution_environment/d:start_time", ns).text == report["started"]
assert root.find(own + "run").get("ended") == report["ended"]
objects = root.findall("d:fileobject", ns)
assert len(objects) == 3, len(objects)
entries = {f["name"]: f for f in report["files"]}
for obj in objects:
    name = obj.find("d:filename", ns).text
    data = open(os.path.join("out", name), "rb").read()
    assert int(obj.find("d:filesize", ns).text) == len(data), name
    assert obj.find("d:hashdigest[@type='sha256']", ns).text == digests[name], name
    # What the deleted entry says of the file, as the JSON report gives it.
    assert obj.find(own + "state").text == entries[name]["state"] == "intact", name
    assert obj.find(own + "original_name").text == entries[name]["originalName"], name
    assert obj.find("d:mtime", ns).text == entries[name]["originalModified"], name
    assert obj.find("d:error", ns) is None, name
    carved = b""
    for run in obj.findall("d:byte_runs/d:byte_run", ns):
        assert int(run.get("file_offset")) == len(carved), name
        start = int(run.get("img_offset"))
        carved += image[start:start + int(run.get("len"))]
    assert carved == data, name
print("reports hold")
)PY";

// Each test gets a fresh instance, so the volume, the folder out and the script are built anew and
// nothing one test writes reaches the other.
class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size counts blocks of 1024 bytes, so 65536 gives a 64 MiB image.
    scratch.RunOrFail("mkfs.vfat -F 32 -C volume.img 65536 >/dev/null");
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string name = "paper" + std::to_string(seed) + ".pdf";
      // Seed and size both change with each round (15000, 30000, 45000), so a digest or byte run
      // reported for the wrong file can't match by chance.
      scratch.WriteFile(name, MakeRealPdf(scratch.path(), seed, 2, 15000 * static_cast<int>(seed)));
      scratch.RunOrFail("mcopy -i volume.img " + name + " ::/");
    }
    // Deleting only after the last copy matters: a file copied after a deletion could take the
    // freed clusters and overwrite a PDF that is to be rescued.
    scratch.RunOrFail("mdel -i volume.img ::/paper1.pdf ::/paper2.pdf ::/paper3.pdf");
    fs::create_directory(scratch / "out");
    // Going through a string gives the length without the terminating null, which would otherwise
    // end up in the Python source.
    const std::string check = kReportCheck;
    scratch.WriteFile("check.py", std::vector<uint8_t>(check.begin(), check.end()));
  }
  ScratchDir scratch;
};

// Without --report the JSON report lies beside the files it tells of.
TEST_F(ReportFiles, JsonAndDfxmlNameTheRunTheSourceAndEachFileByItsRunsAndDigest) {
  // The script compares the DFXML command_line element with this exact text, so a change to the
  // arguments or their order has to be made there too.
  const CliResult result = RunCli(scratch, "rescue volume.img --out out --quiet --reason deleted --dfxml report.dfxml");
  ASSERT_EQ(result.status, 0) << result.err;
  // A failed Python assert exits non-zero and prints its traceback to stderr, hence the 2>&1. The
  // lambda is streamed only when the assertion fails, so check.out is read just for the failure
  // message.
  ASSERT_EQ(scratch.Run("python3 check.py >check.out 2>&1"), 0) << [&] {
    const auto out = scratch.ReadFile("check.out");
    return std::string(out.begin(), out.end());
  }();
  // The skip comes after the script, so the contents of both reports are checked even on a machine
  // without the schema.
  if (DfxmlSchemaPath().empty()) GTEST_SKIP() << kNoDfxmlSchema;
  EXPECT_EQ(DfxmlSchemaErrors(scratch, "report.dfxml"), "");
}

// Checked before anything is written, like the JSON report.
TEST_F(ReportFiles, DfxmlPathsThatCannotBeUsedAreRefusedBeforeTheRun) {
  // One known byte is enough to tell, after the loop, whether a refused run replaced or emptied
  // the file.
  scratch.WriteFile("earlier.dfxml", std::vector<uint8_t>{'x'});
  const struct {
    const char* name;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"same file twice", "--report r.xml --dfxml r.xml", "--report and --dfxml name the same file"},
      {"missing folder", "--dfxml nowhere/r.dfxml", "the report's folder does not exist"},
      {"earlier file", "--dfxml earlier.dfxml", "the report file exists already"},
  };
  for (const auto& [name, arguments, message] : cases) {
    const CliResult result = RunCli(scratch, "rescue volume.img --out out --quiet " + arguments);
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_NE(result.err.find(message), std::string::npos) << name << ": " << result.err;
    // Two of the cases give no --report, so their JSON report would land in this folder; finding
    // it empty shows that neither a PDF nor that report was written.
    EXPECT_TRUE(fs::is_empty(scratch / "out")) << name;
  }
  EXPECT_EQ(scratch.ReadFile("earlier.dfxml"), std::vector<uint8_t>{'x'});
}

}  // namespace
}  // namespace quenrift
