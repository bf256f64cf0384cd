/*
 * Drives the sector viewer over an in-memory medium and checks the dump, the text field, the
 * button states and the messages together. The fixture writes each sector's number into its own
 * bytes, so a test can read back from the dump which sector was really fetched instead of trusting
 * the viewer's own counter. The source owns the medium, while the viewer works on the source and
 * reports through a recording prompter. A test calls Open first, which also puts sector 0 on
 * display.
 */
#include "source/sector_viewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpers/recording_prompter.h"
#include "platform/memory_volume.h"
#include "source/sector_dump.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

constexpr int64_t kSectorBytes = 512;

// A medium whose every sector starts with its own number, so the dump tells
// which sector is shown.
std::vector<uint8_t> NumberedSectors(SectorNumber count) {
  // The filler holds no full stop, so the first one in a sector is the one that ends its label.
  // Shown() relies on that to cut the label out.
  std::vector<uint8_t> bytes(static_cast<size_t>(count * kSectorBytes), 'q');
  for (SectorNumber sector = 0; sector < count; ++sector) {
    const std::string label = "sector " + std::to_string(sector) + ".";
    std::copy(label.begin(), label.end(), bytes.begin() + sector * kSectorBytes);
  }
  return bytes;
}

class Viewer : public testing::Test {
 protected:
  void Open(SectorNumber sectors) {
    auto volume = std::make_unique<MemoryVolume>(NumberedSectors(sectors));
    // The pointer is taken before the move, because the unique_ptr is empty afterwards. It stays
    // usable for as long as source_ keeps the volume, and lets a test inject faults or compare
    // bytes.
    medium_ = volume.get();
    ASSERT_TRUE(source_.OpenMedium(std::move(volume), "medium").ok());
    ASSERT_EQ(source_.activeGeometry.lastSector, sectors - 1);
    ASSERT_TRUE(viewer_.ShowSector(0));
  }

  // The sector whose dump the viewer holds, read back from its characters.
  std::string Shown() const {
    const std::string& line = viewer_.memoLines().at(1);
    const std::string characters = line.substr(85);
    return characters.substr(0, characters.find('.'));
  }

  // Enabled states of "|<", "<", ">", ">|".
  std::vector<bool> Buttons() const {
    return {viewer_.firstEnabled(), viewer_.previousEnabled(), viewer_.nextEnabled(), viewer_.lastEnabled()};
  }

  // Members are built in the order they are declared, so the source and the prompter must stand
  // before the viewer, whose initializer uses both. Destruction runs the other way and takes the
  // viewer first.
  SourceVolume source_;
  MemoryVolume* medium_ = nullptr;  // owned by source_
  RecordingPrompter prompter_;
  SectorViewer viewer_{source_, prompter_};
};

TEST_F(Viewer, OpeningShowsSectorZeroWithBackwardButtonsDisabled) {
  Open(50);
  EXPECT_EQ(Shown(), "sector 0");
  EXPECT_EQ(viewer_.memoLines().front(), kSectorDumpHeader);
  // One header line and 16 rows of bytes.
  EXPECT_EQ(viewer_.memoLines().size(), 17u);
  EXPECT_EQ(viewer_.sectorText, "0");
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(viewer_.controlsEnabled());
}

TEST_F(Viewer, LastSectorDisablesForwardButtonsAndShowsItsBytes) {
  Open(50);
  ASSERT_TRUE(viewer_.ShowLast());
  EXPECT_EQ(Shown(), "sector 49");
  EXPECT_EQ(viewer_.viewedSector(), 49);
  EXPECT_EQ(viewer_.sectorText, "49");
  // The dump is compared with one made straight from the medium's bytes, which covers the whole
  // sector and not just the label that Shown() reads.
  EXPECT_EQ(viewer_.memoLines(), DumpSector(medium_->Bytes().data() + 49 * kSectorBytes, kSectorBytes));
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, false, false}));
  EXPECT_FALSE(viewer_.ShowNext()) << "no sector after the last";
  EXPECT_FALSE(viewer_.SectorFieldKeyDown(ViewerKey::Down));
  ASSERT_TRUE(viewer_.ShowPrevious());
  EXPECT_EQ(Shown(), "sector 48");
  EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, true}));
  ASSERT_TRUE(viewer_.ShowFirst());
  EXPECT_EQ(Shown(), "sector 0");
}

// Sector 0 is both first and last here, so the rules for the two ends apply at once.
TEST_F(Viewer, SourceOfOneSectorDisablesAllFourButtons) {
  Open(1);
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(Viewer, KeysStepAndPageWithinTheSource) {
  Open(50);
  struct Step {
    ViewerKey key;
    bool shows;
    SectorNumber sector;  // viewed afterwards
  };
  // The steps build on each other: each starts at the sector the one before it left. A page is 10
  // sectors, so two Page Downs lead from 1 to 11 to 21, and a refused key must leave the position
  // alone.
  const Step steps[] = {
      {ViewerKey::PageUp, false, 0},    // nothing before sector 0
      {ViewerKey::Up, false, 0},
      {ViewerKey::Down, true, 1},
      {ViewerKey::PageDown, true, 11},
      {ViewerKey::PageDown, true, 21},
      {ViewerKey::Other, false, 21},
      {ViewerKey::PageUp, true, 11},
      {ViewerKey::Up, true, 10},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(viewer_.SectorFieldKeyDown(step.key), step.shows) << "to sector " << step.sector;
    EXPECT_EQ(viewer_.viewedSector(), step.sector);
  }
  // A page that would overshoot is cut to the end of the source: 46 + 10 = 56 becomes 49. The same
  // key pressed again moves nothing, so it returns false.
  viewer_.ShowSector(46);
  EXPECT_TRUE(viewer_.SectorFieldKeyDown(ViewerKey::PageDown));
  EXPECT_EQ(viewer_.viewedSector(), 49) << "Page Down from lastSector - 3 stops at the last sector";
  EXPECT_FALSE(viewer_.SectorFieldKeyDown(ViewerKey::PageDown));
  viewer_.ShowSector(4);
  EXPECT_TRUE(viewer_.SectorFieldKeyDown(ViewerKey::PageUp));
  EXPECT_EQ(viewer_.viewedSector(), 0) << "Page Up from sector 4 stops at sector 0";
  EXPECT_EQ(Shown(), "sector 0");
  EXPECT_TRUE(prompter_.shown.empty());
}

TEST_F(Viewer, GotoShowsTheTypedSectorOrRefusesTextOutsideTheSource) {
  Open(50);
  struct Case {
    std::string typed;
    bool shows;
  };
  // 49 is the last of 50 sectors and 50 the first number refused. The twenty nines exceed what 64
  // bits can hold, so they must be refused as text and not wrap round to some valid sector.
  const Case cases[] = {{"0", true}, {"49", true}, {"17", true}, {"50", false}, {"-1", false},
                        {"abc", false}, {"", false}, {"12x", false}, {"99999999999999999999", false}};
  for (const Case& c : cases) {
    // Every case starts from sector 3 with no messages, since an accepted case before it would
    // have moved the display.
    viewer_.ShowSector(3);
    prompter_.shown.clear();
    viewer_.sectorText = c.typed;
    EXPECT_EQ(viewer_.GoToTypedSector(), c.shows) << c.typed;
    if (c.shows) {
      EXPECT_EQ(Shown(), "sector " + c.typed);
      EXPECT_TRUE(prompter_.shown.empty());
    } else {
      ASSERT_EQ(prompter_.shown.size(), 1u) << c.typed;
      EXPECT_EQ(prompter_.shown[0].textSlot, kTextInvalidGotoSector);
      EXPECT_EQ(prompter_.shown[0].captionSlot, kTextCaptionError);
      EXPECT_EQ(Shown(), "sector 3") << "the display stays";
      EXPECT_EQ(viewer_.sectorText, c.typed) << "the field keeps what was typed";
    }
  }
}

TEST_F(Viewer, EnterInTheSectorFieldIsGoto) {
  Open(50);
  viewer_.sectorText = "12";
  EXPECT_FALSE(viewer_.SectorFieldKeyPress('1'));
  // 13 is the carriage return that Enter sends. A digit returns false, which leaves it to the
  // field as ordinary typing.
  EXPECT_TRUE(viewer_.SectorFieldKeyPress(13));
  EXPECT_EQ(Shown(), "sector 12");
}

TEST_F(Viewer, UnreadableSectorLeavesTheDisplayAsItWas) {
  Open(300);
  // Both arguments name byte 102400, the first of sector 200. One bad byte is enough to fail that
  // sector, while 201 stays readable.
  medium_->FailBytes(200 * kSectorBytes, 200 * kSectorBytes);
  viewer_.ShowSector(10);
  const std::vector<std::string> before = viewer_.memoLines();
  viewer_.sectorText = "200";
  EXPECT_FALSE(viewer_.GoToTypedSector());
  EXPECT_TRUE(prompter_.shown.empty()) << "a bad sector shows no message";
  EXPECT_EQ(viewer_.memoLines(), before);
  EXPECT_EQ(viewer_.viewedSector(), 10);
  EXPECT_EQ(viewer_.sectorText, "200");
  // The sector is read alone, so a bad neighbour does not hide it.
  viewer_.sectorText = "201";
  EXPECT_TRUE(viewer_.GoToTypedSector());
  EXPECT_EQ(Shown(), "sector 201");
}

TEST_F(Viewer, ClosedSourceEmptiesTheDumpAndIgnoresEveryHandler) {
  Open(50);
  viewer_.ShowSector(20);
  source_.Close();
  viewer_.Clear();
  EXPECT_TRUE(viewer_.memoLines().empty());
  EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(viewer_.controlsEnabled());
  // With a source open this text would bring up the error message. Without one the handlers return
  // false before they complain, so the prompter stays empty.
  viewer_.sectorText = "abc";
  EXPECT_FALSE(viewer_.GoToTypedSector());
  EXPECT_FALSE(viewer_.ShowFirst());
  EXPECT_FALSE(viewer_.ShowLast());
  EXPECT_FALSE(viewer_.SectorFieldKeyDown(ViewerKey::PageUp));
  EXPECT_TRUE(prompter_.shown.empty());
  EXPECT_TRUE(viewer_.memoLines().empty());
}

}  // namespace
}  // namespace quenrift
