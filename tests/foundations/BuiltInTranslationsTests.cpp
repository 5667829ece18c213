/*
 * Exercises the built-in texts of five languages, which hang on one static language code. Setting
 * that code, directly or by index, changes what the text functions return from then on. The
 * Translate component picks the code from a stored index or from the device's language, then
 * writes the texts into labels it looks up by object name. It shares the preference key "Language"
 * with the Localization table, which keeps a name there instead of a number, so several tests
 * check that neither side misreads the other. The fixture puts the static state back around each
 * test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Localization.h"
#include "foundations/MultiLanguages.h"
#include "foundations/SystemLanguage.h"
#include "foundations/Translate.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using engine::LogType;
using engine::PlayerPrefs;

// Preferences in a folder of the test's own (the analytics fixture's), English to begin with.
class TranslationsTest : public testsupport::AnalyticsTest {
 protected:
  // The language is static, so a code left by another test would otherwise still be in force here.
  TranslationsTest() { MultiLanguages::Language = "en"; }
  // Both settings outlive the fixture; passing no value takes the device language override away.
  ~TranslationsTest() override {
    MultiLanguages::Language = "en";
    SetDeviceSystemLanguageForTests(std::nullopt);
  }

  static Translate* MakeTranslate() { return engine::GameObject::Create("[Translate]")->AddComponent<Translate>(); }
  // "unset" matches no expected translation, so a label that nobody wrote to fails its check, even
  // where the text is the same in several languages.
  static engine::Text* Label(const char* name) {
    auto* text = engine::GameObject::Create(name)->AddComponent<engine::Text>();
    text->text = "unset";
    return text;
  }
};

// The code is matched exactly, so an empty, unknown or upper-case one counts as English: "ru"
// gives 1, but "RU" gives 0.
TEST_F(TranslationsTest, LanguageIndicesAndCodes) {
  struct Case {
    const char* code;
    int index;
  };
  const Case cases[] = {{"en", 0}, {"ru", 1}, {"es", 2}, {"de", 3}, {"pt", 4}, {"", 0}, {"fr", 0}, {"RU", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MultiLanguages::Language = c.code;
    EXPECT_EQ(MultiLanguages::GetLanguage(), c.index);
  }
  for (int index : {0, 1, 2, 3, 4}) {
    MultiLanguages::SetLanguage(index);
    EXPECT_EQ(MultiLanguages::GetLanguage(), index);
  }
  for (int index : {-1, 5, 7}) {
    // Moving to "pt" first makes the check count: without it the "en" left by the round for -1
    // would still be there for 5 and 7, whatever SetLanguage did with them.
    MultiLanguages::SetLanguage(4);
    MultiLanguages::SetLanguage(index);
    EXPECT_EQ(MultiLanguages::Language, "en") << index;
  }
  // The position in this list is the language index: entry 3, "Deutsch", belongs to index 3 and
  // the code "de".
  const std::array<std::string_view, 5> names = {"English", "Русский", "Español", "Deutsch", "Portugal"};
  EXPECT_EQ(MultiLanguages::GetLanguages(), names);
}

TEST_F(TranslationsTest, EveryTextFollowsTheCurrentLanguage) {
  struct Case {
    const char* code;
    std::string_view skip, pause, no, zombies, tutorial;
  };
  // Some words are the same in two languages, such as "No" in English and Spanish, so each row
  // needs several texts to show which language answered. The last two rows, an empty code and one
  // without translations, expect the English texts.
  const Case cases[] = {
      {"en", "Skip", "Pause", "No", "Zombies", "Tutorial"},
      {"ru", "Пропустить", "Пауза", "Нет", "Зомби", "Обучение"},
      {"es", "Saltar", "Pausa", "No", "Zombies", "Tutorial"},
      {"de", "Überspringen", "Pause", "Nein", "Zombies", "Tutorial"},
      {"pt", "Pular", "Pausa", "Não", "Zumbis", "Tutorial"},
      {"", "Skip", "Pause", "No", "Zombies", "Tutorial"},
      {"it", "Skip", "Pause", "No", "Zombies", "Tutorial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The text functions take no argument and read this code when called, so the assignment has to
    // come before the checks.
    MultiLanguages::Language = c.code;
    EXPECT_EQ(MultiLanguages::SKIP(), c.skip);
    EXPECT_EQ(MultiLanguages::PAUSE(), c.pause);
    EXPECT_EQ(MultiLanguages::NO(), c.no);
    EXPECT_EQ(MultiLanguages::ZOMBIES(), c.zombies);
    EXPECT_EQ(MultiLanguages::TUTORIAL(), c.tutorial);
  }
}

// Walks two parallel lists, the text functions and their English texts, and asks each function for
// its text in all five languages.
TEST_F(TranslationsTest, EveryKeyHasATextInEveryLanguage) {
  using Property = std::string_view (*)();
  // The order has to match the English list below, since only the position ties a function to its
  // text. A new key goes into both lists at the same place; swapping two entries in one list fails
  // the English check for both.
  const Property properties[] = {
      MultiLanguages::START_GAME,
      MultiLanguages::SETTINGS,
      MultiLanguages::MORE_GAMES,
      MultiLanguages::EXIT,
      MultiLanguages::QUALITY,
      MultiLanguages::LANGUAGE,
      MultiLanguages::INVENTORY,
      MultiLanguages::SHOP,
      MultiLanguages::CLOSE,
      MultiLanguages::PAUSE,
      MultiLanguages::RESUME,
      MultiLanguages::MAIN_MENU,
      MultiLanguages::RESTART_GAME,
      MultiLanguages::START_MESSAGE,
      MultiLanguages::SPAWN_MESSAGE,
      MultiLanguages::SHOP_MESSAGE,
      MultiLanguages::GAME_OVER_MESSAGE,
      MultiLanguages::SKIP,
      MultiLanguages::TUTORIAL,
      MultiLanguages::INTERNET_MESSAGE,
      MultiLanguages::ERROR_MESSAGE,
      MultiLanguages::ERROR_SERVER,
      MultiLanguages::GAME_TUTORIAL_1,
      MultiLanguages::GAME_TUTORIAL_2,
      MultiLanguages::GAME_TUTORIAL_3,
      MultiLanguages::GAME_TUTORIAL_4,
      MultiLanguages::GAME_TUTORIAL_5,
      MultiLanguages::GAME_TUTORIAL_6,
      MultiLanguages::LEVEL_SHOP_MESSAGE,
      MultiLanguages::YES,
      MultiLanguages::NO,
      MultiLanguages::ZOMBIES,
      MultiLanguages::ZOMBIE_COUNT,
      MultiLanguages::SCORE,
      MultiLanguages::CURRENT_WAVE,
      MultiLanguages::RECOVERY,
      MultiLanguages::SCORE_TABLE,
  };
  const std::vector<std::string_view> english = {
      "Start game",
      "Settings",
      "More games",
      "Exit",
      "Quality",
      "Language",
      "Inventory",
      "Shop",
      "Close",
      "Pause",
      "Resume",
      "Main menu",
      "Restart game",
      "Get ready!",
      "Zombies are coming...",
      "The wave is over. The door to the shop is open again.",
      "You died...",
      "Skip",
      "Tutorial",
      "This feature works only when the Internet is on",
      "An unknown error occurred, please try again later...",
      "There was an error downloading the data, please try again later...",
      "Welcome to the game!",
      "Come to the door, from which zombies will come.",
      "Hold the button to block the passage from the zombies.",
      "Zombies are coming! Kill them, protect yourself!",
      "You survived this wave! Go into the store to buy weapons more seriously.",
      "Go back and continue to defend yourself against the zombies. Save this world!",
      "Do you want to open a passage to this level for",
      "Yes",
      "No",
      "Zombies",
      "Kill count",
      "Score",
      "Wave",
      "Recovery (advertisement)",
      "Rating"};
  // This must stop the test, not just record a failure: the loop runs to the length of the English
  // list and would read past the end of the function array if that were shorter.
  ASSERT_EQ(std::size(properties), english.size());
  for (std::size_t key = 0; key < english.size(); ++key) {
    SCOPED_TRACE(english[key]);
    MultiLanguages::Language = "en";
    EXPECT_EQ(properties[key](), english[key]);
    // Russian always has its own text; the other languages have one, if only a shared word.
    MultiLanguages::Language = "ru";
    EXPECT_NE(properties[key](), english[key]);
    for (const char* code : {"es", "de", "pt"}) {
      MultiLanguages::Language = code;
      // Only emptiness can be checked here, because a correct translation may equal the English
      // one, as "Pause" does in German.
      EXPECT_FALSE(properties[key]().empty()) << code;
    }
  }
}

// With nothing stored, InitializeLanguage maps the device's language to a code and saves its
// index. Languages without built-in texts, here French and Unknown, end as "en" and index 0.
TEST_F(TranslationsTest, WithoutAStoredIndexTheDeviceLanguageIsChosenAndStored) {
  struct Case {
    SystemLanguage device;
    const char* code;
    int stored;
  };
  const Case cases[] = {
      {SystemLanguage::German, "de", 3},  {SystemLanguage::Portuguese, "pt", 4}, {SystemLanguage::Russian, "ru", 1},
      {SystemLanguage::Spanish, "es", 2}, {SystemLanguage::French, "en", 0},     {SystemLanguage::Unknown, "en", 0},
  };
  // One component serves all the cases, which also shows that InitializeLanguage looks at the
  // preferences and the device afresh on each call.
  Translate* translate = MakeTranslate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The round before stored an index, and a stored index wins over the device, so it has to go
    // first.
    PlayerPrefs::DeleteAll();
    SetDeviceSystemLanguageForTests(c.device);
    translate->InitializeLanguage();
    EXPECT_EQ(MultiLanguages::Language, c.code);
    PlayerPrefs::ReloadForTests();  // what was saved
    // The default of -1 tells a missing entry from a stored 0, which is the valid index of
    // English.
    EXPECT_EQ(PlayerPrefs::GetInt("Language", -1), c.stored);
  }
}

TEST_F(TranslationsTest, AStoredIndexWinsOverTheDeviceAndOneOutOfRangeIsEnglish) {
  // The device alone would give "de", so the "ru" and "en" expected below can only come from the
  // stored index.
  SetDeviceSystemLanguageForTests(SystemLanguage::German);
  Translate* translate = MakeTranslate();
  PlayerPrefs::SetInt("Language", 1);
  translate->InitializeLanguage();
  EXPECT_EQ(MultiLanguages::Language, "ru");

  // The valid indices are 0 to 4. An index outside them still keeps the device out of the choice:
  // the result is English, not German.
  PlayerPrefs::SetInt("Language", 7);
  translate->InitializeLanguage();
  EXPECT_EQ(MultiLanguages::Language, "en");
  EXPECT_EQ(PlayerPrefs::GetInt("Language"), 7) << "the stored value is only read";
}

// The key may hold a text written by the other table. InitializeLanguage must then treat it as no
// index, even if it looks like one, and must leave it in place.
TEST_F(TranslationsTest, TheLocalisationTablesLanguageNameIsNeitherMisreadNorOverwritten) {
  SetDeviceSystemLanguageForTests(SystemLanguage::Spanish);
  Translate* translate = MakeTranslate();
  // The newer table's choice, a name whose text could pass for a number, and one that is a digit.
  for (const char* name : {"Russian", "1", "4"}) {
    SCOPED_TRACE(name);
    // Read as indices, "1" would give "ru" and "4" would give "pt"; getting "es" shows that the
    // text was not converted.
    PlayerPrefs::SetString("Language", name);
    // Without this reset the "es" of the previous round would satisfy the check below.
    MultiLanguages::Language = "en";
    translate->InitializeLanguage();
    EXPECT_EQ(MultiLanguages::Language, "es") << "a text is no index: the device decides";
    // Unlike the case with nothing stored, the device's choice is not saved here, because that
    // would wipe out the other table's setting.
    EXPECT_EQ(PlayerPrefs::GetString("Language"), name);
  }
}

// The reverse direction: an index saved by Translate must not upset the table that expects a name
// under the same key.
TEST_F(TranslationsTest, TheLocalisationTableReadsTheIndexAsNoName) {
  SetDeviceSystemLanguageForTests(SystemLanguage::Portuguese);
  PlayerPrefs::DeleteAll();
  MakeTranslate()->InitializeLanguage();
  // The rest only means something if an index really is stored, so a failure here ends the test.
  ASSERT_EQ(PlayerPrefs::GetInt("Language", -1), 4);

  // The table reads the key as text: the index reads as absent, so the device's language.
  auto* table = engine::GameObject::Create("[Localization]")->AddComponent<Localization>();
  // The device changes after the index for Portuguese was saved. An answer of Italian therefore
  // comes from the device and not from the stored 4.
  SetDeviceSystemLanguageForTests(SystemLanguage::Italian);
  EXPECT_EQ(table->CurrenLanguage(), SystemLanguage::Italian);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// At most one Translate survives: the first is moved to the scene that outlives scene loads, and a
// later one destroys its own object.
TEST_F(TranslationsTest, TheFirstTranslateStaysAndLaterOnesRemoveThemselves) {
  Translate* first = MakeTranslate();
  // A Ref turns false once its object is destroyed, so it can still be asked after the frame, when
  // a raw pointer would dangle.
  engine::Ref<engine::GameObject> second = MakeTranslate()->gameObject();
  Step();
  EXPECT_FALSE(second);
  ASSERT_NE(first->gameObject()->scene(), nullptr);
  EXPECT_EQ(first->gameObject()->scene()->name(), "DontDestroyOnLoad");

  // Once the kept one is gone, a new one may take its place.
  engine::DestroyImmediate(first->gameObject());
  engine::Ref<engine::GameObject> third = MakeTranslate()->gameObject();
  Step();
  EXPECT_TRUE(third);
}

// Each Translate method finds labels by their object names, so the names given here are part of
// what is tested.
TEST_F(TranslationsTest, ScreenTranslatorsWriteIntoTheNamedTexts) {
  // Index 3 is German, whose texts mostly differ from the English default, so a label filled in
  // the wrong language shows up.
  MultiLanguages::SetLanguage(3);
  engine::Text* start = Label("StartText");
  engine::Text* settings = Label("SettingsText");
  engine::Text* more = Label("MoreText");
  engine::Text* score = Label("ScoreText");
  engine::Text* language = Label("LanguageText");
  engine::Text* pause = Label("PauseText");
  engine::Text* resume = Label("ResumeText");
  engine::Text* mainMenu = Label("MainMenuText");
  engine::Text* inventory = Label("InventoryText");
  engine::Text* shop = Label("ShopText");
  engine::Text* close = Label("CloseText");
  engine::Text* restart = Label("RestartText");
  engine::Text* recovery = Label("RecoveryText");
  engine::Text* skip = Label("SkipText");
  engine::Text* header = Label("Header");
  engine::Text* yes = Label("YesText");
  engine::Text* no = Label("NoText");
  Translate* translate = MakeTranslate();

  // "QualityText" is missing: it is skipped and the rest of the menu is still set.
  translate->TranslateMenu();
  EXPECT_EQ(start->text, "Spiel starten");
  EXPECT_EQ(settings->text, "Einstellungen");
  EXPECT_EQ(more->text, "Weitere Spiele");
  EXPECT_EQ(score->text, "Rangliste");
  EXPECT_EQ(language->text, "Sprache");
  // The warning names the object that was not found, which tells a deliberate gap from a lookup
  // under a wrong name.
  EXPECT_TRUE(HasLog(LogType::Warning, "\"QualityText\""));

  // The labels are checked after all five calls, so a failure below shows which label is wrong but
  // not which call should have written it.
  translate->TranslateInGameMenu();
  translate->TranslateShop();
  translate->TranslateModalWindow();
  translate->TranslateTutorial();
  translate->TranslateLevelShopWindow();
  EXPECT_EQ(pause->text, "Pause");
  EXPECT_EQ(resume->text, "Fortsetzen");
  EXPECT_EQ(mainMenu->text, "Hauptmenü");
  EXPECT_EQ(inventory->text, "Inventar");
  EXPECT_EQ(shop->text, "Laden");
  EXPECT_EQ(close->text, "Schließen");
  EXPECT_EQ(restart->text, "Spiel neu starten");
  EXPECT_EQ(recovery->text, "Wiederbelebung (Werbung)");
  EXPECT_EQ(skip->text, "Überspringen");
  // This word is the same in English, so the check proves that the label was written, not which
  // language was used.
  EXPECT_EQ(header->text, "Tutorial");
  EXPECT_EQ(yes->text, "Ja");
  EXPECT_EQ(no->text, "Nein");

  // After a change of language the screen is written again in the new one.
  MultiLanguages::SetLanguage(4);
  translate->TranslateTutorial();
  EXPECT_EQ(skip->text, "Pular");
}

// Here the object exists but carries no Text component. It gets the same treatment as a missing
// object: a warning with its name, while the next label is still filled.
TEST_F(TranslationsTest, AnObjectWithoutATextIsSkipped) {
  engine::GameObject::Create("YesText");  // no text on it
  engine::Text* no = Label("NoText");
  MakeTranslate()->TranslateLevelShopWindow();
  EXPECT_EQ(no->text, "No");
  EXPECT_TRUE(HasLog(LogType::Warning, "\"YesText\""));
}

}  // namespace
