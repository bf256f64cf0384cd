/*
 * Checks which language the text module picks from the locale and what its table of texts holds.
 * Most catalogue tests load a module of their own for a given LANG and look at its slots and font
 * name. Others use the catalogue shared by the whole process, which is fixed at first use; those
 * that need a particular first locale run in a child process and report through its exit code. The
 * code page tests cover the step from locale name or environment to a number. Changed locale
 * variables are put back when the guard object goes out of scope.
 */
#include "textmodule/text_catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/locale_code_page.h"
#include "textmodule/embedded_text_module.h"
#include "textmodule/text_module.h"

namespace quenrift {
namespace {

// The slots the program shows somewhere; every other slot stays empty.
constexpr std::array kUsedSlots = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                   35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
                                   53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69,
                                   70, 71, 72, 73, 74, 75, 76, 77, 78};

// Prefixes that get a number or a name appended right after their space.
constexpr std::array kPrefixSlots = {10, 18, 25, 27, 41, 42, 43, 50, 51, 52, 57, 58, 65, 71, 72, 73};

// One locale of each language.
constexpr std::array kLanguageLocales = {"zh_CN.UTF-8", "zh_TW.UTF-8", "C"};

// Sets the three locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* value = std::getenv(kNames[i]);
      // The value is copied into a string, since the pointer from getenv may not survive a later
      // setenv or unsetenv.
      if (value != nullptr) saved_[i] = value;
    }
  }
  ~LocaleEnvironment() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      // A variable that was unset at the start is removed again, not left behind as an empty
      // string.
      Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
  }
  // A copy would restore the environment a second time, at a moment nobody expects.
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  void SetAll(const char* lcAll, const char* lcMessages, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_MESSAGES", lcMessages);
    Set("LANG", lang);
  }

 private:
  // Null removes the variable and "" sets it to nothing, so tests can tell unset from empty.
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }

  static constexpr std::array<const char*, 3> kNames = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // An entry without a value means the variable at the same index in kNames was not set.
  std::array<std::optional<std::string>, 3> saved_;
};

// A fresh copy of the text module, started while LANG alone names the locale.
// Each copy chooses its language on its own, so all three can be looked at.
TextModule ModuleForLocale(const char* lang) {
  // Declared before the load and destroyed on return, so the module sees LANG alone while the
  // caller's environment comes back afterwards. The language is chosen during the load, so
  // restoring the variables does not change it.
  LocaleEnvironment environment;
  environment.SetAll(nullptr, nullptr, lang);
  std::string error;
  std::optional<TextModule> module = TextModule::Load(EmbeddedTextModule(), "/opt/quenrift/quenrift", error);
  // gtest's ASSERT macros need a function returning void, so a failed load is thrown instead and
  // gtest reports it as a failure of the running test.
  if (!module) throw std::runtime_error(error);
  return std::move(*module);
}

bool IsUsed(int slot) {
  for (int used : kUsedSlots) {
    if (used == slot) return true;
  }
  return false;
}

struct LanguageCase {
  const char* lang;
  const char* fontName;
  std::vector<std::pair<int, std::string>> texts;
};

// Shared by the locales that fall back to English. Slot 79 is not among the used slots, so its
// text is expected to be empty.
const std::vector<std::pair<int, std::string>> kEnglishSample = {
    {1, "Quenrift 1.37"},
    {18, "Total Sectors: "},
    {34, "The file \"Quenrift.dll\" error, program breaked!"},
    {57, "Unreadable sectors: "},
    {60, "Simple steps: 1. Select drive; 2. Open drive; 3. Select folder to store rescued files; "
         "4. Select the reason of losing file; 5. Start rescue."},
    {77, "Source:"},
    {79, ""}};

// Hong Kong shares the traditional texts with Taiwan, and Singapore shares the simplified ones
// with China. Other locales, Korean included, get English.
TEST(TextCatalogue, LocaleChoosesLanguageAndFont) {
  const std::vector<LanguageCase> cases = {
      {"zh_CN.UTF-8",
       "宋体",
       {{2, "打开分区"},
        {18, "扇区总数: "},
        {19, "超出有效扇区范围!"},
        {35, "备份扇区范围无效!"},
        {44, "备份未完成，是否删除目标文件?"},
        {57, "无法读取的扇区: "},
        {77, "源盘: "}}},
      {"zh_TW.UTF-8",
       "細明體",
       {{2, "打開分區"},
        {7, "檔案類型:"},
        {18, "扇區總數: "},
        {34, "文件\"Quenrift.dll\"錯誤, 程序中止運行!"},
        {57, "無法讀取的扇區: "},
        {77, "源盤:"}}},
      {"zh_HK.Big5-HKSCS", "細明體", {{2, "打開分區"}}},
      {"zh_SG", "宋体", {{2, "打开分区"}}},
      {"C", "Tahoma", kEnglishSample},
      {"en_US.UTF-8", "Tahoma", kEnglishSample},
      {"de_DE.ISO-8859-1", "Tahoma", kEnglishSample},
      {"ko_KR.UTF-8", "Tahoma", kEnglishSample},
  };
  for (const LanguageCase& languageCase : cases) {
    SCOPED_TRACE(languageCase.lang);
    // The module is held in a local for as long as the catalogue is read, because the table lies
    // inside the module's loaded image.
    const TextModule module = ModuleForLocale(languageCase.lang);
    const TextCatalogue& catalogue = module.catalogue();
    EXPECT_STREQ(catalogue.fontName, languageCase.fontName);
    for (const auto& [slot, text] : languageCase.texts) {
      // One side is a std::string, so this compares the characters and not the pointers.
      EXPECT_EQ(catalogue.slots[slot], text) << "slot " << slot;
    }
  }
}

TEST(TextCatalogue, EverySlotOfEveryLanguageIsAString) {
  for (const char* lang : kLanguageLocales) {
    const TextModule module = ModuleForLocale(lang);
    const TextCatalogue& catalogue = module.catalogue();
    for (int slot = 0; slot < kTextSlotCount; ++slot) {
      EXPECT_NE(catalogue.slots[slot], nullptr) << "locale " << lang << " slot " << slot;
    }
  }
}

TEST(TextCatalogue, UsedSlotsHaveTextAndUnusedSlotsAreEmpty) {
  for (const char* lang : kLanguageLocales) {
    const TextModule module = ModuleForLocale(lang);
    const TextCatalogue& catalogue = module.catalogue();
    for (int slot = 0; slot < kTextSlotCount; ++slot) {
      // Stops the test before a null pointer reaches the std::string constructor, where it would
      // be undefined behaviour.
      ASSERT_NE(catalogue.slots[slot], nullptr);
      // Works both ways: a used slot without text fails, and so does an unused slot that has some.
      EXPECT_EQ(std::string(catalogue.slots[slot]).empty(), !IsUsed(slot))
          << "locale " << lang << " slot " << slot;
    }
  }
}

TEST(TextCatalogue, PrefixesKeepExactlyOneTrailingSpace) {
  for (const char* lang : kLanguageLocales) {
    const TextModule module = ModuleForLocale(lang);
    const TextCatalogue& catalogue = module.catalogue();
    for (int slot : kPrefixSlots) {
      const std::string text = catalogue.slots[slot];
      // The check two lines down reads the last character but one, which needs at least two.
      ASSERT_GE(text.size(), 2u) << "locale " << lang << " slot " << slot;
      EXPECT_EQ(text.back(), ' ') << "locale " << lang << " slot " << slot;
      EXPECT_NE(text[text.size() - 2], ' ') << "locale " << lang << " slot " << slot;
    }
  }
  // The temporary module lives until the end of the full expression, and the concatenation has
  // copied the slot's text by then.
  EXPECT_EQ(ModuleForLocale("C").catalogue().slots[18] + std::to_string(1024), "Total Sectors: 1024");
  EXPECT_EQ(ModuleForLocale("zh_CN.UTF-8").catalogue().slots[18] + std::to_string(1024), "扇区总数: 1024");
  EXPECT_EQ(ModuleForLocale("zh_TW.UTF-8").catalogue().slots[18] + std::to_string(1024), "扇區總數: 1024");
}

TEST(TextCatalogue, EnglishTextsArePureAscii) {
  const TextModule module = ModuleForLocale("C");
  const TextCatalogue& english = module.catalogue();
  // Gathers the slots and the font name in one list, so the font name is held to the same rule.
  std::vector<std::string> texts(english.slots, english.slots + kTextSlotCount);
  texts.emplace_back(english.fontName);
  for (const std::string& text : texts) {
    // The bytes must be unsigned. With a signed char, 0xE5 would be negative, pass the comparison
    // and hide a non-ASCII text.
    for (unsigned char byte : text) {
      EXPECT_LT(byte, 0x80) << '"' << text << '"';
    }
  }
}

TEST(TextCatalogue, TextCopiesSlotOfChosenCatalogue) {
  for (int slot : {0, 2, 18, 79}) {
    // Compared with the shared catalogue instead of fixed texts, because the language here depends
    // on the environment the test program was started in.
    EXPECT_EQ(Text(slot), Catalogue().slots[slot]) << slot;
  }
  EXPECT_THROW(Text(-1), std::out_of_range);
  // The count itself is the first index past the end, and both ends raise an exception.
  EXPECT_THROW(Text(kTextSlotCount), std::out_of_range);
}

// Both parts of the name are needed: "zh" alone gives 437, and so does "en_CN", while the part
// after the dot makes no difference.
TEST(LocaleCodePage, LanguageAndTerritoryOfLocaleNameDecide) {
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"zh_CN.UTF-8", 936}, {"zh_CN", 936},       {"zh_CN.GB18030", 936},
      {"zh_SG", 936},       {"zh_SG.GBK", 936},   {"zh_TW.Big5", 950},
      {"zh_TW", 950},       {"zh_TW.UTF-8", 950}, {"zh_HK", 950},
      {"zh_HK.Big5-HKSCS", 950},                  {"zh_MO.UTF-8", 950},
      {"en_US.UTF-8", 437}, {"C", 437},           {"C.UTF-8", 437},
      {"POSIX", 437},       {"", 437},            {"zh", 437},
      {"ja_JP.eucJP", 437}, {"ko_KR.UTF-8", 437}, {"en_CN.UTF-8", 437},
  };
  for (const auto& [localeName, codePage] : cases) {
    EXPECT_EQ(CodePageFromLocaleName(localeName), codePage) << '"' << localeName << '"';
  }
}

// An empty variable counts as unset, so "", "" and zh_HK give 950. A value of "C" does count, and
// wins over Chinese names in the variables after it.
TEST(LocaleCodePage, FirstSetVariableOfLcAllLcMessagesLangWins) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint32_t codePage;
  };
  const std::vector<Case> cases = {
      {"zh_CN.UTF-8", "zh_TW.UTF-8", "en_US.UTF-8", 936},
      {"C", "zh_TW.UTF-8", "zh_CN.UTF-8", 437},
      {nullptr, "zh_TW.Big5", "zh_CN.UTF-8", 950},
      {"", "", "zh_HK.UTF-8", 950},
      {nullptr, nullptr, "zh_SG", 936},
      {nullptr, nullptr, nullptr, 437},
      {"", "", "", 437},
  };
  LocaleEnvironment environment;
  for (const Case& c : cases) {
    // All three variables are written for each case, so nothing carries over from the case before.
    environment.SetAll(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(SystemCodePage(), c.codePage)
        << (c.lcAll ? c.lcAll : "(unset)") << " / " << (c.lcMessages ? c.lcMessages : "(unset)")
        << " / " << (c.lang ? c.lang : "(unset)");
  }
}

TEST(TextCatalogueFirstUse, LanguageFollowsLocaleAtFirstUse) {
  // Each check runs in a freshly started copy of this test program, so the
  // text module has not been loaded yet when the locale is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::array<const char*, 3>> cases = {{"zh_CN.UTF-8", "宋体", "打开分区失败!"},
                                                         {"zh_TW.UTF-8", "細明體", "打開分區失敗!"},
                                                         {"en_US.UTF-8", "Tahoma", "Failed to open drive!"},
                                                         {"C", "Tahoma", "Failed to open drive!"}};
  for (const auto& [lang, fontName, failedToOpen] : cases) {
    // The child can report just an exit code: 0 when both the font and slot 16 match, else 1. It
    // removes LC_ALL and LC_MESSAGES first, as either would outrank LANG.
    EXPECT_EXIT(
        {
          unsetenv("LC_ALL");
          unsetenv("LC_MESSAGES");
          setenv("LANG", lang, 1);
          std::exit(std::string(Catalogue().fontName) == fontName && Text(16) == failedToOpen ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << lang;
  }
}

TEST(TextCatalogueFirstUse, LoadingAtStartUpServesEveryLaterUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The locale turns to C between the two loads. The second load must still succeed, and the
  // catalogue must keep its address and its traditional Chinese text, which shows that the first
  // load is reused.
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "zh_TW.UTF-8", 1);
        std::string error;
        const bool loaded = LoadTextModule("/opt/quenrift/quenrift", error);
        const TextCatalogue& catalogue = Catalogue();
        setenv("LC_ALL", "C", 1);
        const bool loadedAgain = LoadTextModule("/opt/quenrift/quenrift", error);
        std::exit(loaded && loadedAgain && error.empty() && &Catalogue() == &catalogue &&
                          Text(2) == "打開分區"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TextCatalogue, LanguageIsKeptWhenLocaleChangesLater) {
  const TextCatalogue& first = Catalogue();
  // The table's address is kept to show later that it is the same table, not an equal one.
  const char* const* firstSlots = first.slots;
  const std::string firstFont = first.fontName;

  // Under the new locale the module would choose differently...
  const char* otherLocale = firstFont == "Tahoma" ? "zh_CN.UTF-8" : "en_US.UTF-8";
  // Confirms that the new locale really leads to another font; otherwise the checks below would
  // prove nothing. The helper has restored the environment by the time the lines below change it.
  ASSERT_NE(std::string(ModuleForLocale(otherLocale).catalogue().fontName), firstFont);
  LocaleEnvironment environment;
  environment.SetAll(otherLocale, nullptr, nullptr);

  // ...but the program keeps what it chose.
  EXPECT_EQ(Catalogue().slots, firstSlots);
  EXPECT_EQ(Catalogue().fontName, firstFont);
  EXPECT_EQ(Text(2), firstSlots[2]);
}

}  // namespace
}  // namespace quenrift
