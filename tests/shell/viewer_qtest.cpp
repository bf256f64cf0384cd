// The sector viewer in the window: the dump of a known sector, the buttons'
// states at both ends, the keys of the sector field and "Goto".
#include <gtest/gtest.h>

#include <QTest>

#include "fixtures/window_fixture.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// Steps a window through a small image in which a sector can be told by its first byte, so a test
// can check both the number in the field and the data in the dump. The fixture opens the image
// before each of its tests; buttons, keys and typed numbers then move the view. Moving past an end
// stops there silently, while a typed number outside the source is refused with a message.
constexpr int kSectors = 40;
constexpr SectorNumber kLastSector = kSectors - 1;

// An image of 40 sectors whose boot sector starts like an NTFS one, and
// whose other sectors each hold their number in their first byte.
std::string MakeViewerImage(const ScratchDir& scratch) {
  std::vector<uint8_t> bytes(512 * kSectors, 0);
  const uint8_t boot[32] = {0xEB, 0x52, 0x90, 0x4E, 0x54, 0x46, 0x53, 0x20, 0x20, 0x20, 0x20,
                            0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8,
                            0x00, 0x00, 0x3F, 0x00, 0xFF, 0x00, 0x3F, 0x00, 0x00, 0x00};
  std::copy(std::begin(boot), std::end(boot), bytes.begin());
  // Starts at 1 to leave the boot sector alone. The numbers end at 39, so each fits its byte, and
  // sector 39 shows as 27 in hexadecimal.
  for (int sector = 1; sector < kSectors; ++sector)
    bytes[static_cast<size_t>(sector) * 512] = static_cast<uint8_t>(sector);
  // Sector 3 shows the edges of the character column.
  const uint8_t edges[] = {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 'A'};
  // The extra 1 skips the first byte, which must keep the sector number 3.
  std::copy(std::begin(edges), std::end(edges), bytes.begin() + 3 * 512 + 1);
  scratch.WriteFile("viewer.img", bytes);
  return scratch / "viewer.img";
}

// Opens the image for each test anew, so every test starts at sector 0. A failed ASSERT in SetUp
// keeps the test body from running on a window without a source.
class ViewerWindow : public testing::Test {
 protected:
  void SetUp() override {
    window_.OpenImage(MakeViewerImage(scratch_));
    QTest::mouseClick(form().SpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(form().source().IsOpen());
  }

  TForm1& form() { return window_.form(); }
  // toLongLong gives 0 for text that is not a number, so a test that types such text compares the
  // field's text instead.
  SectorNumber Shown() { return form().Edit1->text().toLongLong(); }
  // The first byte of the sector shown, from the first dump line.
  std::string FirstByteShown() { return MemoLines(form().Memo1).at(1).substr(5, 2); }
  void Key(Qt::Key key) { QTest::keyClick(form().Edit1, key); }
  // The two backward buttons share one state and the two forward buttons another, so a pair of
  // flags describes all four.
  void ExpectButtons(bool backward, bool forward) {
    EXPECT_EQ(form().Button8->isEnabled(), backward);
    EXPECT_EQ(form().Button3->isEnabled(), backward);
    EXPECT_EQ(form().Button4->isEnabled(), forward);
    EXPECT_EQ(form().Button9->isEnabled(), forward);
  }

  // Declared before the window so that it is destroyed after it, and the directory outlives the
  // form that has a file in it open.
  ScratchDir scratch_;
  WindowFixture window_;
};

TEST_F(ViewerWindow, OpeningShowsTheFirstSectorAsAHexAndCharacterDump) {
  const std::vector<std::string> lines = MemoLines(form().Memo1);
  // One heading and 16 lines of 32 bytes make up the 512 bytes; the last line therefore starts at
  // 480, or 1E0.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0],
            "     0 1  2 3  4 5  6 7  8 9  A B  C D  E F  0 1  2 3  4 5  6 7  8 9  A B  C D  E F  "
            "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(lines[1],
            "000: EB52 904E 5446 5320 2020 2000 0208 0000 0000 0000 00F8 0000 3F00 FF00 3F00 0000 "
            ".R.NTFS    .............?...?...");
  // 5 characters of offset, 16 groups of 5 and 32 characters of text: 5 + 80 + 32 = 117. The text
  // column thus starts at 85, where other tests cut the line.
  EXPECT_EQ(lines[1].size(), 117u);
  EXPECT_EQ(lines[16].substr(0, 5), "1E0: ");
  EXPECT_EQ(form().Edit1->text(), "0");
  ExpectButtons(false, true);
}

TEST_F(ViewerWindow, CharactersOutsideThePrintableRangeShowAsFullStops) {
  form().Edit1->setText("3");
  QTest::mouseClick(form().Button5, Qt::LeftButton);
  // The first full stop is the sector number 3. Of the edge bytes only 20, 7E and the letter show
  // as themselves; 1F, 7F, 80 and FF become full stops.
  EXPECT_EQ(MemoLines(form().Memo1).at(1).substr(85, 8), ".. ~...A");
}

TEST_F(ViewerWindow, TheButtonsStepAndStopAtBothEnds) {
  QTest::mouseClick(form().Button9, Qt::LeftButton);
  EXPECT_EQ(Shown(), kLastSector);
  EXPECT_EQ(FirstByteShown(), "27");
  ExpectButtons(true, false);
  QTest::mouseClick(form().Button3, Qt::LeftButton);
  EXPECT_EQ(Shown(), kLastSector - 1);
  ExpectButtons(true, true);
  QTest::mouseClick(form().Button4, Qt::LeftButton);
  EXPECT_EQ(Shown(), kLastSector);
  QTest::mouseClick(form().Button8, Qt::LeftButton);
  EXPECT_EQ(Shown(), 0);
  ExpectButtons(false, true);
}

TEST_F(ViewerWindow, PageKeysMoveTenSectorsAndStopAtTheEnds) {
  form().Edit1->setFocus();
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Shown(), 10);
  EXPECT_EQ(FirstByteShown(), "0A");
  Key(Qt::Key_Up);
  EXPECT_EQ(Shown(), 9);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(Shown(), 11);

  // Setting the text alone does not move the view; the Return key does. From 36 a page down would
  // reach 46, so it must stop at 39.
  form().Edit1->setText(std::to_string(kLastSector - 3).c_str());
  Key(Qt::Key_Return);
  EXPECT_EQ(Shown(), kLastSector - 3);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Shown(), kLastSector);
  ExpectButtons(true, false);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Shown(), kLastSector);

  // From 4 a page up would reach -6 and must stop at 0. Enter, the key of the number pad, has its
  // own key code in Qt and must work like Return.
  form().Edit1->setText("4");
  Key(Qt::Key_Enter);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Shown(), 0);
  Key(Qt::Key_PageUp);
  Key(Qt::Key_Up);
  EXPECT_EQ(Shown(), 0);
  // Keys pressed at either end are ignored without a message, unlike a typed number out of range.
  EXPECT_TRUE(window_.prompter.shown.empty());
}

TEST_F(ViewerWindow, GotoOutsideTheSourceShowsTheRangeMessageAndKeepsTheDump) {
  form().Edit1->setText("7");
  QTest::mouseClick(form().Button5, Qt::LeftButton);
  ASSERT_EQ(Shown(), 7);
  const QString dump = form().Memo1->toPlainText();
  // One past the last sector, a negative number, a word and an empty field. The refused text stays
  // in the field, so the user can correct it.
  for (const char* text : {"40", "-1", "seven", ""}) {
    form().Edit1->setText(text);
    QTest::mouseClick(form().Button5, Qt::LeftButton);
    EXPECT_EQ(form().Memo1->toPlainText(), dump) << text;
    EXPECT_EQ(form().Edit1->text(), text);
  }
  // One message for each of the four refusals, and none for the valid 7 before them.
  EXPECT_EQ(window_.prompter.Slots(), (std::vector<int>{19, 19, 19, 19}));
  EXPECT_EQ(window_.prompter.shown[0].captionSlot, kTextCaptionError);
  form().Edit1->setText("39");
  QTest::mouseClick(form().Button5, Qt::LeftButton);
  EXPECT_EQ(FirstByteShown(), "27");
}

// The only sector is both the first and the last, so neither direction has anywhere to go.
TEST(ViewerWindowOneSector, ASourceOfOneSectorLocksAllFourButtons) {
  ScratchDir scratch;
  scratch.WriteFile("one.img", std::vector<uint8_t>(512, 0x41));
  WindowFixture window;
  window.OpenImage(scratch / "one.img");
  for (QPushButton* button :
       {window.form().Button8, window.form().Button3, window.form().Button4, window.form().Button9}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
  EXPECT_EQ(MemoLines(window.form().Memo1).at(1).substr(85), std::string(32, 'A'));
}

}  // namespace
}  // namespace quenrift
