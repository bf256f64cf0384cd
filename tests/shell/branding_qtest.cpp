// The branding file: what it must hold, what is taken from it, and the
// start-up that refuses to show the window without it.
#include <gtest/gtest.h>

#include <QApplication>

#include "fixtures/window_fixture.h"
#include "platform/open_url.h"
#include "shell/start_up.h"
#include "support/zlib_component.h"
#include "textmodule/text_catalogue.h"
#include "textmodule/text_slots.h"

namespace quenrift {
namespace {

// A branding file: leading zero-terminated strings, then data as it stands.
std::vector<uint8_t> Compressed(const std::string& data) {
  TZLB zlib;
  // The length is passed along because the data holds zeros of its own, which would end a plain C
  // string early.
  zlib.CompressToStream(data.data(), data.size());
  return zlib.Output().Bytes();
}

std::string Leading(int strings) {
  std::string data;
  // The zero is added as a char and so becomes part of the string; a "\0" literal would add
  // nothing. Leading(65) puts whatever follows it at the 66th string, and Leading(10) at the 11th.
  for (int i = 0; i < strings; ++i) data += "skipped " + std::to_string(i) + '\0';
  return data;
}

TEST(BrandingFile, TheSixtySixthStringGivesNameStatusAndAddress) {
  // Of the lines in the 66th string the first, third and fourth are taken and the second is
  // skipped: "A\nB\nC\nD" gives A, C and D. CR LF, LF and CR alone each end a line, and spaces and
  // control characters around a value are dropped.
  const struct {
    const char* what;
    std::string data;
    BrandingValues values;
  } cases[] = {
      {"four lines after 65 empty strings",
       std::string(65, '\0') + "Quenrift\r\nsecond\r\nStatus text\r\nhttps://q.example" + '\0',
       {"Quenrift", "Status text", "https://q.example"}},
      {"spaces and control characters around the values",
       Leading(65) + "  Quenrift\t\nx\n \x01Status \r\n https://q.example  \n" + '\0',
       {"Quenrift", "Status", "https://q.example"}},
      {"five lines, the fifth ignored", Leading(65) + "A\nB\nC\nD\nE" + '\0', {"A", "C", "D"}},
      {"an empty first line", Leading(65) + "\nB\nC\nD" + '\0', {"", "C", "D"}},
      {"lines ended by CR alone", Leading(65) + "A\rB\rC\rD" + '\0', {"A", "C", "D"}},
      {"no zero at the end of the data",
       Leading(65) + "A\nB\nC\nhttps://end.example",
       {"A", "C", "https://end.example"}},
      {"strings after the 66th ignored", Leading(65) + "A\nB\nC\nD" + '\0' + "more\nlines" + '\0', {"A", "C", "D"}},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    scratch.WriteFile("Quenrift.dll", Compressed(c.data));
    BrandingValues values;
    ASSERT_TRUE(ReadBrandingFile(scratch / "Quenrift.dll", values)) << c.what;
    EXPECT_EQ(values.productName, c.values.productName) << c.what;
    EXPECT_EQ(values.statusText, c.values.statusText) << c.what;
    EXPECT_EQ(values.webAddress, c.values.webAddress) << c.what;
  }
}

TEST(BrandingFile, FilesThatDoNotHoldFourLinesAreRefusedAndChangeNothing) {
  // The three-line case ends in a line break, which does not count as the start of a fourth line.
  // With 10 leading strings the four good lines are the 11th string, so there is no 66th to read.
  const struct {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;  // nothing: no file at all
  } cases[] = {
      {"no file", std::nullopt},
      {"three lines", Compressed(Leading(65) + "A\nB\nC\n" + '\0')},
      {"fewer than 66 strings", Compressed(Leading(10) + "A\nB\nC\nD" + '\0')},
      {"an empty file", std::vector<uint8_t>{}},
      {"not a zlib stream", std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    if (c.bytes) scratch.WriteFile("Quenrift.dll", *c.bytes);
    // Filled beforehand, so that a refusal which had already stored some of the values would show.
    BrandingValues values{"kept", "kept", "kept"};
    EXPECT_FALSE(ReadBrandingFile(scratch / "Quenrift.dll", values)) << c.what;
    EXPECT_EQ(values.productName, "kept") << c.what;
    EXPECT_EQ(values.webAddress, "kept") << c.what;
  }
}

TEST(BrandingFile, ADamagedStreamIsRefusedInsteadOfEndingTheProgram) {
  ScratchDir scratch;
  std::vector<uint8_t> bytes = Compressed(Leading(65) + "A\nB\nC\nD" + '\0');
  // A zlib stream ends with a four-byte checksum, so this takes the checksum and the last two
  // bytes of the compressed data. The content itself is four good lines, which leaves the cut as
  // the reason for the refusal.
  bytes.resize(bytes.size() - 6);
  scratch.WriteFile("Quenrift.dll", bytes);
  BrandingValues values;
  EXPECT_FALSE(ReadBrandingFile(scratch / "Quenrift.dll", values));
}

TEST(BrandingFile, WithoutAValidFileStartUpShowsItsTextAndNoWindow) {
  ScratchDir scratch;
  // The file is there and unpacks, but its 66th string has two lines, so start-up fails on the
  // content and not on a missing file.
  scratch.WriteFile("Quenrift.dll", Compressed(Leading(65) + "only\ntwo" + '\0'));
  RecordingWindowPrompter prompter;
  FakeServices services;
  // The folder is passed with its closing slash, and the message below names the file with just
  // that one slash between them.
  const std::unique_ptr<TForm1> form = StartUp(scratch.path() + "/", prompter, services);
  EXPECT_EQ(form, nullptr);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].textSlot, 34);
  EXPECT_EQ(prompter.shown[0].text, Text(34) + "\n" + scratch.path() + "/Quenrift.dll");
  EXPECT_EQ(prompter.shown[0].captionSlot, kTextNoCaption);
  // There is no form to ask, so every top-level widget of the application is looked at; a window
  // shown and then given up would be found here.
  for (const QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());
}

TEST(BrandingFile, WithAValidFileStartUpGivesTheWindowItsBranding) {
  ScratchDir scratch;
  scratch.WriteFile("Quenrift.dll", Compressed(Leading(65) + "Quenrift\nx\nStatus\nhttps://q.example" + '\0'));
  RecordingWindowPrompter prompter;
  FakeServices services;
  const std::unique_ptr<TForm1> form = StartUp(scratch.path() + "/", prompter, services);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(prompter.shown.empty());
  // StartUp hands the window over still hidden, and showing it is left to the caller. The folder
  // given to StartUp is already in Edit2 by then.
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Edit2->text().toStdString(), scratch.path() + "/");
  form->show();
  // The title is the product name with text 75 joined on directly. The status text and the address
  // go to panels 2 and 3 of the status bar.
  EXPECT_EQ(form->windowTitle().toStdString(), "Quenrift" + Text(75));
  EXPECT_EQ(form->StatusBar1->PanelText(2), "Status");
  EXPECT_EQ(form->StatusBar1->PanelText(3), "https://q.example");
}

TEST(BrandingFile, TheBuildWritesAValidFileBesideThePrograms) {
  BrandingValues values;
  // Reads the real file from the folder of the running test program, so the build has to have put
  // it there first. Just the product name is compared word for word; the status text and the
  // address may change as long as one is not empty and the other is a web address.
  ASSERT_TRUE(ReadBrandingFile(QCoreApplication::applicationDirPath().toStdString() + "/Quenrift.dll", values));
  EXPECT_EQ(values.productName, "Quenrift");
  EXPECT_FALSE(values.statusText.empty());
  EXPECT_TRUE(IsWebAddress(values.webAddress)) << values.webAddress;
}

}  // namespace
}  // namespace quenrift
