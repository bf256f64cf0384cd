// Sectors the layer above says live files hold are claimed before the carving
// pass, as if a carver had kept them.
#include <gtest/gtest.h>

#include <vector>

#include "carvers/format_table.h"
#include "carvers/pdf.h"
#include "engine/rescue_run.h"
#include "helpers/pdf_maker.h"
#include "helpers/recording_prompter.h"
#include "helpers/scratch_dir.h"
#include "helpers/seeded_bytes.h"
#include "helpers/test_medium.h"

namespace quenrift {
namespace {

// Rescues the same PDF twice from a small in-memory medium, its sectors split by foreign data, and
// compares the written file with the original: it matches only when the plan lists the foreign
// sectors as taken.
constexpr uint32_t kPdfKind = 0x100000;

TEST(TakenSectors, APdfWrittenAroundTakenSectorsComesBackWithoutThem) {
  const std::vector<uint8_t> pdf = MakeSimplePdf(4, 6000);
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "taken sectors told" : "nothing told");
    TestMedium medium(64);
    medium.Place(13, SeededBytes(3 * 512, 5));
    // The PDF fills sectors 10 to 12 and goes on at 16, past the noise in 13 to 15.
    medium.PlaceAround(10, pdf, {13, 14, 15});
    ScratchDir target;
    HitList hits;
    RunFlags flags;
    RecordingPrompter prompter;
    ScanPlan plan{kPdfKind, target.path(), {0, 63}, 1, 0};
    // Runs include both ends; the second also reaches far beyond the medium's last sector, 63,
    // which the run must tolerate.
    if (told) plan.takenSectors = {{13, 15}, {40, 1000}};
    ASSERT_TRUE(RunRescue(medium.source(), plan, hits, flags, medium.observer(), prompter,
                          KnownFormats())
                    .has_value());
    const std::vector<uint8_t> written = target.ReadFile(PdfFileName(10 * 512));
    if (told) {
      EXPECT_EQ(written, pdf);
    } else {
      // Untold, the carver has no word that 13 to 15 belong to another file.
      EXPECT_NE(written, pdf);
    }
  }
}

}  // namespace
}  // namespace quenrift
