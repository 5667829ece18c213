/*
 * Checks how keyed texts get from "key|text" lines into dialogs and labels. The tests merge small
 * texts into the one Localization table and read them back through Item, so the parsing rules, the
 * order in which later lines win, the events and the logged errors can all be observed from
 * outside. Other tests follow the stored language preference, the table's life across scene loads
 * and a label that listens to the table. The last two read the real assets folder and check that
 * it holds the texts the game asks for. Because the table, resources and preferences are shared
 * state, the fixture resets what it changes, and a test has to register its text before it first
 * asks for the table.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Localization.h"
#include "foundations/LocalizationText.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"
#include "platform/ui/Text.h"
#include "tests/support/AnalyticsFixture.h"

namespace {

using engine::LogType;

// Starts each test with no registered resources, a data path inside the test's own folder and
// German as the device language, so a result depends only on what the test itself sets up.
class LocalizationTest : public testsupport::AnalyticsTest {
 protected:
  // The base class is constructed first, so its folder() can already be used here.
  LocalizationTest() {
    // No assets of the checkout: each test gives the built-in text it needs.
    engine::Application::SetDataPath(folder() / "assets");
    engine::Resources::Clear();
    SetDeviceSystemLanguageForTests(SystemLanguage::German);
  }
  // These settings are global to the process. Without this reset the next test would inherit the
  // data path and the device language; std::nullopt takes the test override away again.
  ~LocalizationTest() override {
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
    SetDeviceSystemLanguageForTests(std::nullopt);
  }

  // The table, built from `builtIn` as the resource "default_localization".
  Localization* Table(std::string builtIn = {}) {
    // The resource is registered before Instanse() is called, because the table takes its built-in
    // text when it comes into being. While a table already exists, registering another text is no
    // way to refill it; use Rewrite or destroy the table first.
    engine::Resources::Register("default_localization", std::make_shared<engine::TextAsset>(std::move(builtIn)));
    return Localization::Instanse();
  }
};

TEST_F(LocalizationTest, LaterLinesAndLaterTextsWinWithoutRemovingOtherKeys) {
  // Within one text the lines apply from top to bottom, so A is first "1" and then "2".
  Localization* table = Table("A|1\nB|b\nA|2");
  EXPECT_EQ(table->Item("A"), "2");
  table->Rewrite("A|3");
  EXPECT_EQ(table->Item("A"), "3");
  // This text names only C, so it shows that Rewrite merges into the table instead of replacing
  // it: A and B keep their values.
  table->Rewrite("C|c");
  EXPECT_EQ(table->Item("A"), "3");
  EXPECT_EQ(table->Item("B"), "b");
  EXPECT_EQ(table->Item("C"), "c");
}

TEST_F(LocalizationTest, LineRules) {
  // One line of text, the key to look up afterwards and what the lookup must give.
  struct Case {
    const char* text;
    const char* key;
    const char* expected;  // nullptr: the line adds nothing
  };
  const Case cases[] = {
      {"K|one|two", "K", nullptr},  // a text can't hold a bar
      {"no bar here", "no bar here", nullptr},
      {"#K|comment", "#K", nullptr},
      {"|", "", nullptr},             // one character
      {"K|x\r\nL|y", "K", "x"},       // CRLF lines carry no carriage return
      {"K|x\rL|y", "K", nullptr},     // a lone CR keeps one line with two bars
      {"K|x\rL", "K", "x\rL"},        // ... or with one bar, the CR inside the text
      {"K |spaced", "K ", "spaced"},  // nothing is trimmed
      {"K |spaced", "K", nullptr},
      {"|empty key", "", "empty key"},
      {"K|", "K", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The table starts empty, so whatever the lookup finds came from this case's text.
    Localization* table = Table();
    table->Rewrite(c.text);
    // Cleared between the merge and the lookup, so that the error checks below see only what Item
    // logs.
    logs().Clear();
    std::string text = table->Item(c.key);
    // A missing key also yields an empty string, so the returned text can't tell "K|" (a valid
    // empty text) from a line that was dropped. The logged error is what separates the two.
    if (c.expected == nullptr) {
      EXPECT_TRUE(HasLog(LogType::Error, std::string("Localization error key ") + c.key));
    } else {
      EXPECT_EQ(text, c.expected);
      EXPECT_EQ(logs().ErrorCount(), 0);
    }
    // Most cases reuse the key K. Destroying the table at once makes the next Table() call build a
    // new one; otherwise a K left from an earlier case would hide a line that adds nothing.
    engine::DestroyImmediate(table->gameObject());
  }
}

TEST_F(LocalizationTest, EveryNonEmptyMergeRaisesTheEventOnce) {
  Localization* table = Table("A|1");
  int raised = 0;
  table->OnLanguageChanged.Add([&] { ++raised; });
  // An empty text is the one input here that stays silent; the listener was added after the
  // built-in text was loaded, so the count starts at zero.
  table->Rewrite("");
  EXPECT_EQ(raised, 0);
  // Neither line adds an entry, as one is a comment and the other has a single character, yet the
  // event is raised: it depends on the text being non-empty, not on a change.
  table->Rewrite("# only a comment\nx");
  EXPECT_EQ(raised, 1);
  // Two lines, one of them repeating a value already held, still raise the event once for the
  // whole merge.
  table->Rewrite("A|1\nB|2");
  EXPECT_EQ(raised, 2);
}

TEST_F(LocalizationTest, MissingKeyLogsWithTheTableAsContextAndGivesTheEmptyText) {
  Localization* table = Table();
  EXPECT_EQ(table->Item("Absent.Key"), "");
  ASSERT_EQ(logs().Count(LogType::Error, "Localization error key Absent.Key"), 1);
  // The context ties the log entry to the table object itself.
  EXPECT_EQ(logs().entries().back().context, table);
  logs().Clear();
  // Both overloads with placeholders must report a missing key as the plain one does, once per
  // call, which makes the two errors counted below.
  EXPECT_EQ(table->Item("Absent.Key", {{"{a}", "b"}}), "");
  EXPECT_EQ(table->Item("Absent.Key", "{a}", "b"), "");
  EXPECT_EQ(logs().Count(LogType::Error, "Localization error"), 2);
}

TEST_F(LocalizationTest, PlaceholderPairsAreFilledInArrayOrder) {
  Localization* table = Table(
      "Price|Costs {price}, you have {money}\n"
      "Twice|{x} and {x}\n"
      "Chain|{a}\n");
  EXPECT_EQ(table->Item("Price", {{"{price}", "50"}, {"{money}", "coins"}}), "Costs 50, you have coins");
  // An empty value is a real replacement and removes the placeholder, while {money}, for which no
  // pair is given, stays in the text as it is.
  EXPECT_EQ(table->Item("Price", {{"{price}", ""}}), "Costs , you have {money}");
  // One pair replaces all occurrences, not just the first.
  EXPECT_EQ(table->Item("Twice", "{x}", "y"), "y and y");
  // Text that an earlier pair put in is searched by the later ones.
  EXPECT_EQ(table->Item("Chain", {{"{a}", "{b}!"}, {"{b}", "B"}}), "B!");
  // A value holding its own placeholder is put in once, not again and again.
  EXPECT_EQ(table->Item("Twice", "{x}", "{x}{x}"), "{x}{x} and {x}{x}");
  // A placeholder without a name would match everywhere: it is skipped.
  EXPECT_EQ(table->Item("Twice", "", "!"), "{x} and {x}");
  EXPECT_TRUE(HasLog(LogType::Warning, "placeholder without a name"));
}

TEST_F(LocalizationTest, DialogTextsUpperCaseHeaderAndButtonButNotTheMessage) {
  // The returned table isn't needed: the dialog types below take only a name and find the texts
  // through the shared table, under "DialogWindows.", the name and the part.
  Table(
      "DialogWindows.Kick.Header|Вы исключены, ça\n"
      "DialogWindows.Kick.Message|Reason: {reason}\n"
      "DialogWindows.Kick.Button|ok\n"
      "DialogWindows.OnlyMessage.Message|just this\n");
  // The short form with one placeholder and its value; MessageLocalization below takes a list of
  // pairs instead.
  DialogLocalization kick("Kick", "{reason}", "idle");
  EXPECT_EQ(kick.Header, "ВЫ ИСКЛЮЧЕНЫ, ÇA");
  EXPECT_EQ(kick.Message, "Reason: idle");
  EXPECT_EQ(kick.ButtonText, "OK");
  MessageLocalization message("Kick", {{"{reason}", "lag"}});
  EXPECT_EQ(message.Header, "ВЫ ИСКЛЮЧЕНЫ, ÇA");
  EXPECT_EQ(message.Message, "Reason: lag");

  logs().Clear();
  // Only the message exists for this name. The header and the button are looked up all the same,
  // so each logs an error and stays empty, which gives the count of 2.
  DialogLocalization partial("OnlyMessage");
  EXPECT_EQ(partial.Header, "");
  EXPECT_EQ(partial.Message, "just this");
  EXPECT_EQ(partial.ButtonText, "");
  EXPECT_EQ(logs().ErrorCount(), 2);
}

TEST_F(LocalizationTest, UpperCaseKeepsWhatIsNotALetterOrNotUtf8) {
  // ß has no single capital letter in the usual mapping and stays, the final sigma ς becomes the
  // ordinary Σ, and digits and spaces pass through.
  EXPECT_EQ(Localization::ToUpper("straße ÿ ł ς ґ 42"), "STRAßE Ÿ Ł Σ Ґ 42");
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  // The byte 0xff can't occur in UTF-8; it is copied unchanged and the letters on both sides are
  // still converted.
  EXPECT_EQ(Localization::ToUpper(std::string("a\xff"
                                              "b")),
            std::string("A\xff"
                        "B"));
}

TEST_F(LocalizationTest, LanguagePreferenceThatIsNoLanguageFallsBackAndIsRewritten) {
  // A stored preference and a device language, with the language that must result and whether the
  // stored value gets replaced.
  struct Case {
    const char* stored;  // nullptr: no preference
    SystemLanguage device;
    SystemLanguage expected;
    bool rewritten;
  };
  // A stored empty string counts as a bad preference and is rewritten, while no preference at all
  // falls back quietly and writes nothing. When the device language is Unknown too, English is the
  // last resort.
  const Case cases[] = {
      {"Russian", SystemLanguage::German, SystemLanguage::Russian, false},
      {nullptr, SystemLanguage::German, SystemLanguage::German, false},
      {"Klingon", SystemLanguage::German, SystemLanguage::German, true},
      {"russian", SystemLanguage::French, SystemLanguage::French, true},  // names are exact
      {"10", SystemLanguage::German, SystemLanguage::German, true},       // and never numbers
      {"", SystemLanguage::Unknown, SystemLanguage::English, true},
      {nullptr, SystemLanguage::Unknown, SystemLanguage::English, false},
      {"Unknown", SystemLanguage::German, SystemLanguage::German, true},  // no language's name
  };
  // One table serves all the cases, so the language has to follow the preference at each call and
  // can't be remembered from an earlier one.
  Localization* table = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored == nullptr ? "none" : c.stored);
    // Removes the value that the previous case stored or had rewritten; without this the cases
    // with no preference would find one.
    engine::PlayerPrefs::DeleteAll();
    if (c.stored != nullptr) engine::PlayerPrefs::SetString("Language", c.stored);
    SetDeviceSystemLanguageForTests(c.device);
    logs().Clear();

    EXPECT_EQ(table->CurrenLanguage(), c.expected);
    // The warning and the rewriting go together: a valid or absent preference must cause neither.
    EXPECT_EQ(HasLog(LogType::Warning, "is not a language"), c.rewritten);
    if (c.rewritten) {
      EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), SystemLanguageName(c.expected));
      // Reading again after a reload shows that the corrected name was saved and not merely
      // changed in memory.
      engine::PlayerPrefs::ReloadForTests();
      EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), SystemLanguageName(c.expected)) << "saved";
    }
    EXPECT_EQ(logs().ErrorCount(), 0);
  }
}

TEST_F(LocalizationTest, SettingTheLanguageStoresItsNameAndAsksForItsTexts) {
  Localization* table = Table();
  int requests = 0;
  // The check inside the listener fixes the order: the name has to be stored before the request is
  // raised, so that whoever loads the texts can read the new language from the preference.
  table->OnChangeLanguageRequest.Add([&] {
    ++requests;
    EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), "Ukrainian");
  });
  table->SetCurrenLanguage(SystemLanguage::Ukrainian);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(table->CurrenLanguage(), SystemLanguage::Ukrainian);
}

TEST_F(LocalizationTest, TableIsOneForTheRunAndTheBuiltInLookupTakesTheFirstLine) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  Localization* table = Table("Twice|first\nTwice|second");
  engine::SceneManager::LoadScene("Next");
  // Runs a frame after the load request, so the checks below look at the table in the next scene.
  Step();
  EXPECT_EQ(Localization::Instanse(), table);
  EXPECT_EQ(table->Item("Twice"), "second");
  // The two lookups treat duplicates differently. The table merges line by line and ends with
  // "second", whereas this one stops at the first line that has the key, and it reports a missing
  // key as std::nullopt instead of an empty text.
  EXPECT_EQ(Localization::GetValueFromKeyInEditor("Twice"), "first");
  EXPECT_EQ(Localization::GetValueFromKeyInEditor("Absent"), std::nullopt);
}

TEST_F(LocalizationTest, APlacedTableServesTheWholeRunToo) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  // Here the component sits on an object of the scene before anyone asks for the table. Instanse()
  // must adopt it rather than create another one.
  auto* placed = engine::GameObject::Create("Texts")->AddComponent<Localization>();
  ASSERT_EQ(Localization::Instanse(), placed);
  // A text that exists only in this table, so finding it after the load proves that the contents
  // survived along with the object.
  placed->Rewrite("Kept|across loads");
  engine::SceneManager::LoadScene("Next");
  Step();
  ASSERT_EQ(Localization::Instanse(), placed);
  EXPECT_EQ(Localization::Instanse()->Item("Kept"), "across loads");
}

TEST_F(LocalizationTest, MissingBuiltInTextIsLoggedAndTheTableStartsEmpty) {
  // Table() is avoided on purpose, since it would register the resource whose absence is tested.
  Localization* table = Localization::Instanse();
  EXPECT_TRUE(HasLog(LogType::Error, "Localization resource default_localization not found"));
  table->Rewrite("A|1");
  EXPECT_EQ(table->Item("A"), "1");
}

TEST_F(LocalizationTest, LocalizationTextFollowsTheTable) {
  Localization* table = Table("Title|Map");
  engine::GameObject* label = engine::GameObject::Create("label");
  // The label stays inactive until the key, case and affixes are set, so that its first text is
  // already built from them on activation.
  label->SetActive(false);
  auto* text = label->AddComponent<engine::Text>();
  auto* localized = label->AddComponent<LocalizationText>();
  localized->LocalizationKey = "Title";
  localized->UpperText = true;
  localized->Prefix = "<b>";
  localized->Postfix = ":";
  label->SetActive(true);
  // Only the looked-up text is put in upper case: "Map" becomes "MAP", while the prefix keeps its
  // small b.
  EXPECT_EQ(text->text, "<b>MAP:");

  // No call to the label is needed, because it refreshes when the table announces the merge.
  table->Rewrite("Title|Карта");
  EXPECT_EQ(text->text, "<b>КАРТА:");

  localized->SetEnabled(false);
  table->Rewrite("Title|Atlas");
  EXPECT_EQ(text->text, "<b>КАРТА:") << "a disabled text stops listening";

  // The key changes while the component is disabled, and enabling it looks the text up afresh. A
  // missing key gives an empty text, so only prefix and postfix remain.
  localized->LocalizationKey = "Absent";
  localized->SetEnabled(true);
  EXPECT_EQ(text->text, "<b>:");
}

TEST_F(LocalizationTest, BuiltInTextHasOnlyValidLinesAndTheDialogTextsOfTheGame) {
  // Reads the file directly rather than through the table, because the table drops a malformed
  // line without leaving it to be listed here.
  std::optional<std::string> text =
      engine::Files::ReadAllText(std::string(ASSETS_DIR) + "/Resources/default_localization.txt");
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> bad;
  std::size_t start = 0;
  // The bound includes size() so that a text ending in a line break yields one last empty line,
  // which is then skipped. For "A|1\nB" the starts are 0 and 4, and the missing second line break
  // ends the loop.
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The same lines that the table ignores: shorter than two characters, or comments.
    bool skipped = line.size() < 2 || line[0] == '#';
    auto bars = std::count(line.begin(), line.end(), '|');
    if (!skipped && bars != 1) bad.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // GoogleTest evaluates the streamed part only when the check fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(bad.empty()) << bad.front();

  // Loaded the way the game loads it, from the assets folder.
  engine::Application::SetDataPath(ASSETS_DIR);
  Localization* table = Localization::Instanse();
  for (const char* name : {"FirstConfigNotAvailable",
                           "ForceUpdate",
                           "NeedUpdate",
                           "DownloadConfigError",
                           "PlayfabConfigError",
                           "DLCListDownloadError",
                           "DlcActivatingError",
                           "DownloadLevelConfigError",
                           "DownloadUnitConfigError",
                           "UnitTypeNameError",
                           "LevelProgresManagerError",
                           "ConnectionLoss",
                           "YouAreKicked",
                           "MatchmakingSingleStartGame",
                           "AccountBannedError",
                           "AccountDeletedError",
                           "EmptyNameError",
                           "ProfaneDisplayNameError",
                           "NameNotAvailableError",
                           "BuyWeaponsError",
                           "NotEnoughMoney"}) {
    // The header and button of each name are looked up as well, so the error count after the loop
    // covers them even though only the message is checked here.
    DialogLocalization texts(name);
    EXPECT_FALSE(texts.Message.empty()) << name;
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
  // Whoever shows these dialogs fills in the placeholders. If a translation lost one, the value
  // would silently vanish from the message.
  EXPECT_NE(table->Item("DialogWindows.DownloadConfigError.Message").find("{name}"), std::string::npos);
  EXPECT_NE(table->Item("DialogWindows.PlayfabConfigError.Message").find("{error}"), std::string::npos);
  EXPECT_NE(table->Item("DialogWindows.NotEnoughMoney.Message").find("{price}"), std::string::npos);
}

// What the client's own scenes and windows show on the way to a match and back: the first
// scene's status, the map's chapters, the missions list and the lobby's game modes.
TEST_F(LocalizationTest, TheBuiltInTextHasEveryTextTheClientsScenesShow) {
  // Has to come before the first Instanse() call, which loads the built-in text from this path.
  engine::Application::SetDataPath(ASSETS_DIR);
  Localization* table = Localization::Instanse();
  std::vector<std::string> keys = {"System.Updating", "System.Authenticating", "System.ConnectionLoss",
                                   "MapWindow.SWAMP", "MapWindow.CITY",        "MapWindow.Missions"};
  for (const char* mode : {"Boss", "Clearing", "Samples", "Supplies", "Tutorial"}) {
    // Adds ten keys of the form "GameModes.Boss.Header", two for each mode.
    for (const char* part : {"Header", "Description"}) keys.push_back(std::string("GameModes.") + mode + "." + part);
  }
  for (const std::string& key : keys) EXPECT_FALSE(table->Item(key).empty()) << key;
  EXPECT_EQ(logs().ErrorCount(), 0);
  EXPECT_NE(table->Item("System.ConnectionLoss").find("{code}"), std::string::npos);
}

}  // namespace
