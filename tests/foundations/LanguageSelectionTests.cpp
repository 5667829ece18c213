#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/LanguageItemView.h"
#include "foundations/LanguageItemsViewController.h"
#include "foundations/LanguageListController.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/SystemLanguage.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Task.h"
#include "platform/core/TextAsset.h"
#include "platform/core/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempFiles.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::LogType;
using engine::Vector2;

const Color kActive{1.f, 0.8f, 0.f, 1.f};
const Color kInactive{0.5f, 0.5f, 0.5f, 1.f};

// The three display parts of a row or of the button, as children of `go`.
void Furnish(LanguageItemView& view, GameObject& go) {
  view.flag = GameObject::Create("Flag", go.transform())->AddComponent<engine::AtlasImage>();
  view.languageText = {GameObject::Create("Text", go.transform())->AddComponent<engine::Text>(), kActive, kInactive};
  view.marker = {GameObject::Create("Marker", go.transform())->AddComponent<engine::AtlasImage>(), "marker_on",
                 "marker_off"};
}

// The settings window's chooser: the list view with its row template, grid, panels, five faded
// controls and button, and the list controller, fed by a loader whose answer the test gives.
class LanguageSelectionTest : public testsupport::EngineTest {
 protected:
  LanguageSelectionTest() : _folder("languages") {
    engine::Application::SetPersistentDataPath(_folder.path());
    engine::Application::SetDataPath(_folder.path() / "assets");
    engine::PlayerPrefs::ReloadForTests();
    engine::Resources::Clear();
    engine::Resources::Register("default_localization", std::make_shared<engine::TextAsset>(std::string()));
    SetDeviceSystemLanguageForTests(SystemLanguage::English);
    LanguageListController::SetDocumentLoader([this](std::string key) {
      keys.push_back(key);
      return document.Task();
    });
    // No sound lists: every sound asked for is named in a warning, which the tests count.
    GameObject::Create("Sounds")->AddComponent<MainSoundManager>();
  }
  ~LanguageSelectionTest() override {
    LanguageListController::SetDocumentLoader(nullptr);
    SetDeviceSystemLanguageForTests(std::nullopt);
    engine::Resources::Clear();
    engine::PlayerPrefs::ReloadForTests();
    engine::Application::SetDataPath({});
    engine::Application::SetPersistentDataPath({});
  }

  // Builds the window and starts the controller; the list document is still on its way.
  void Open() {
    GameObject* window = GameObject::Create("SettingsWindow");
    window->SetActive(false);
    view = window->AddComponent<LanguageItemsViewController>();

    GameObject* row = GameObject::CreateTemplate("Row");
    Furnish(*row->AddComponent<LanguageItemView>(), *row);
    view->item = row;

    auto* grid = GameObject::Create("Grid", window->transform())->AddComponent<engine::GridLayoutGroup>();
    grid->SetCellSize({200.f, 100.f});
    grid->SetSpacing({0.f, 10.f});
    view->gridLayout = grid;
    view->scrollContent = engine::RectTransform::Ensure(*GameObject::Create("Content", window->transform()));
    view->scrollContent->SetSizeDelta({200.f, 0.f});

    GameObject* button = GameObject::Create("Button", window->transform());
    auto* active = button->AddComponent<ActiveLanguageItemView>();
    Furnish(*active, *button);
    active->languageText.text->text = "design";
    view->activeItemView = active;

    for (auto* panel : {&view->scrollBar, &view->substrate}) {
      panel->rect = engine::RectTransform::Ensure(*GameObject::Create("Panel", window->transform()));
      panel->rect->SetSizeDelta({300.f, 400.f});  // designed open: enabling closes it
      panel->activeSize = {300.f, 400.f};
      panel->inactiveSize = {300.f, 0.f};
    }
    for (auto* faded : Faded()) {
      faded->cg = GameObject::Create("Control", window->transform())->AddComponent<engine::CanvasGroup>();
      faded->inactiveScale = 0.5f;
    }
    window->SetActive(true);

    GameObject* holder = GameObject::Create("Languages");
    holder->SetActive(false);
    controller = holder->AddComponent<LanguageListController>();
    controller->itemsViewController = view;
    holder->SetActive(true);
  }

  std::vector<LanguageItemsViewController::CgItem*> Faded() {
    return {&view->autoshootCG, &view->musicCG, &view->soundCG, &view->musicThumbnail, &view->soundThumbnail};
  }

  // The document arrives, and the rows are built in the frames after.
  void Deliver(std::string text) {
    document.SetResult(std::move(text));
    StepFrames(3);
  }

  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (auto& row : view->itemList) names.push_back(row ? row->gameObject()->name() : "(gone)");
    return names;
  }
  // The rows whose marker and text show them as chosen.
  std::vector<std::string> Marked() {
    std::vector<std::string> names;
    for (auto& row : view->itemList) {
      if (row->marker.image->spriteName() == "marker_on" && row->languageText.text->color() == kActive)
        names.push_back(row->systemLanguageString);
      else
        EXPECT_EQ(row->marker.image->spriteName(), "marker_off") << row->systemLanguageString;
    }
    return names;
  }
  LanguageItemView* Row(const std::string& system) {
    for (auto& row : view->itemList)
      if (row->systemLanguageString == system) return row.get();
    return nullptr;
  }
  int Sounds(const char* key) { return logs().Count(LogType::Warning, std::string("\"") + key + "\""); }

  engine::TaskCompletionSource<std::optional<std::string>> document;
  std::vector<std::string> keys;
  LanguageItemsViewController* view = nullptr;
  LanguageListController* controller = nullptr;

 private:
  testsupport::TempFolder _folder;
};

constexpr const char* kList = R"([
  {"system": "English", "native": "English", "flag": "flag_en", "active": true},
  {"system": "German", "native": "Deutsch", "flag": "flag_de", "active": true},
  {"system": "Klingon", "native": "tlhIngan Hol", "flag": "flag_tlh", "active": true},
  {"system": "Russian", "native": "Русский", "flag": "flag_ru", "active": false},
  {"system": "French", "native": "Français", "flag": "flag_fr", "active": true},
  {"system": "Spanish", "native": "Español", "flag": "flag_es", "active": true}
])";

TEST_F(LanguageSelectionTest, TheRemoteListMakesRowsForOfferedLanguagesAndAPickIsStored) {
  engine::PlayerPrefs::SetString("Language", "German");
  Open();
  int requests = 0;
  Localization::Instanse()->OnChangeLanguageRequest.Add([&] { ++requests; });
  StepFrames(5);  // nothing to show while the document is on its way
  EXPECT_EQ(keys, std::vector<std::string>{"Languages/Languages.json"});
  EXPECT_TRUE(view->itemList.empty());

  Deliver(kList);
  // The unknown code gets no row (no language could be stored for it), nor does the inactive one.
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"English", "German", "French", "Spanish"}));
  EXPECT_TRUE(HasLog(LogType::Warning, "names no language (\"Klingon\")"));
  EXPECT_EQ(view->scrollContent->sizeDelta(), (Vector2{200.f, 430.f}));
  for (auto& row : view->itemList) EXPECT_EQ(row->transform()->parent(), view->gridLayout->transform());
  EXPECT_EQ(Row("French")->languageText.text->text, "Français");
  EXPECT_EQ(Row("French")->flag->spriteName(), "flag_fr");
  // The current language is marked and shown on the button; the start-up selection stores nothing.
  EXPECT_EQ(Marked(), std::vector<std::string>{"German"});
  EXPECT_EQ(view->activeItemView->languageText.text->text, "Deutsch");
  EXPECT_EQ(view->activeItemView->flag->spriteName(), "flag_de");
  EXPECT_EQ(view->activeItemView->marker.image->spriteName(), "marker_off");
  EXPECT_EQ(Sounds("SettingsWindow_Language_ContractList"), 1);
  EXPECT_EQ(Sounds("SettingsWindow_Language_Select"), 0);
  EXPECT_EQ(requests, 0);

  view->OnClick();  // open
  EXPECT_TRUE(view->scrollBar.visible);
  EXPECT_EQ(view->activeItemView->marker.image->spriteName(), "marker_on");
  EXPECT_EQ(Sounds("SettingsWindow_Language_ExpandList"), 1);
  Row("French")->SendClick();
  EXPECT_FALSE(view->scrollBar.visible);
  EXPECT_EQ(Marked(), std::vector<std::string>{"French"});
  EXPECT_EQ(view->activeItemView->languageText.text->text, "Français");
  EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), "French");
  EXPECT_EQ(Localization::Instanse()->CurrenLanguage(), SystemLanguage::French);
  EXPECT_TRUE(HasLog(LogType::Log, "switched to language: French"));
  EXPECT_EQ(Sounds("SettingsWindow_Language_Select"), 1);
  EXPECT_EQ(Sounds("SettingsWindow_Language_ContractList"), 2);
  EXPECT_EQ(requests, 1);

  Row("French")->SendClick();  // the same row again asks for its texts again
  EXPECT_EQ(requests, 2);
  view->OnClick();
  view->OnClick();
  EXPECT_EQ(Sounds("SettingsWindow_Language_ExpandList"), 2);
  EXPECT_EQ(Sounds("SettingsWindow_Language_ContractList"), 4);

  controller->OnLanguageSelected("Klingon");  // a name that is no language changes nothing
  EXPECT_TRUE(HasLog(LogType::Error, "\"Klingon\" is not a language"));
  EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), "French");
  EXPECT_EQ(requests, 2);
}

// The current language is the preference's; a preference that names no language falls back to
// the device's language, then English, and is rewritten. A current language without a row (not
// listed, or listed inactive) marks English when it is not listed at all, else nothing.
TEST_F(LanguageSelectionTest, TheMarkedRowFollowsThePreferenceAndABadOneIsRewritten) {
  struct Case {
    const char* stored;
    SystemLanguage device;
    const char* preference;  // afterwards
    std::vector<std::string> marked;
    const char* button;
  };
  const std::vector<Case> cases = {
      {"Klingon", SystemLanguage::German, "German", {"German"}, "Deutsch"},
      {"Klingon", SystemLanguage::Unknown, "English", {"English"}, "English"},
      {"", SystemLanguage::Japanese, "Japanese", {"English"}, "English"},  // not listed: English
      {"Russian", SystemLanguage::German, "Russian", {}, "design"},        // listed inactive: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + std::string(" on ") + std::string(SystemLanguageName(c.device)));
    document = {};
    engine::PlayerPrefs::SetString("Language", c.stored);
    SetDeviceSystemLanguageForTests(c.device);
    Open();
    Deliver(kList);
    EXPECT_EQ(engine::PlayerPrefs::GetString("Language"), c.preference);
    EXPECT_EQ(Marked(), c.marked);
    EXPECT_EQ(view->activeItemView->languageText.text->text, c.button);
    engine::DestroyImmediate(controller->gameObject());
    engine::DestroyImmediate(view->gameObject());
  }
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Opening and closing on real time: the panels and the faded controls move while the game is
// paused, along their easings.
TEST_F(LanguageSelectionTest, TheListOpensAndClosesThroughTheShortcutsOnRealTime) {
  Open();
  EXPECT_EQ(view->scrollBar.rect->sizeDelta(), (Vector2{300.f, 0.f}));  // closed at once when enabled
  EXPECT_FALSE(view->scrollBar.visible);
  Deliver(kList);
  StepFrames(4, 0.25f);  // the collapse of the build has run out
  engine::Time::SetTimeScale(0.f);

  view->OnClick();
  Step(0.25f);
  EXPECT_NEAR(view->scrollBar.rect->sizeDelta().y, 400.f * std::sin(3.14159265f / 4.f), 0.01f);  // ease-out sine
  EXPECT_NEAR(view->substrate.rect->sizeDelta().y, 400.f * std::sin(3.14159265f / 4.f), 0.01f);
  for (auto* faded : Faded()) {
    EXPECT_NEAR(faded->cg->alpha(), std::cos(3.14159265f / 4.f), 1e-3f);  // ease-in sine, 1 to 0
    EXPECT_NEAR(faded->cg->transform()->localScale().x, 0.75f, 1e-3f);    // ease-in-out sine, 1 to 0.5
    EXPECT_FALSE(faded->cg->interactable());
    EXPECT_FALSE(faded->visible);
  }
  Step(0.25f);
  EXPECT_EQ(view->scrollBar.rect->sizeDelta(), (Vector2{300.f, 400.f}));
  for (auto* faded : Faded()) {
    EXPECT_EQ(faded->cg->alpha(), 0.f);
    EXPECT_EQ(faded->cg->transform()->localScale(), engine::Vector3(0.5f));
  }

  view->OnClick();
  Step(0.25f);
  EXPECT_NEAR(view->scrollBar.rect->sizeDelta().y, 400.f * std::cos(3.14159265f / 4.f), 0.01f);  // ease-in sine
  for (auto* faded : Faded()) {
    EXPECT_NEAR(faded->cg->alpha(), std::sin(3.14159265f / 4.f), 1e-3f);  // ease-out sine, 0 to 1
    EXPECT_TRUE(faded->cg->interactable());
  }
  Step(0.25f);
  EXPECT_EQ(view->scrollBar.rect->sizeDelta(), (Vector2{300.f, 0.f}));
  for (auto* faded : Faded()) {
    EXPECT_EQ(faded->cg->alpha(), 1.f);
    EXPECT_EQ(faded->cg->transform()->localScale(), engine::Vector3(1.f));
  }
  engine::Time::SetTimeScale(1.f);
}

TEST_F(LanguageSelectionTest, AListThatCanNotBeReadLeavesTheChooserEmpty) {
  struct Case {
    std::optional<std::string> text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "could not be loaded"},
      {"not json", "Languages/Languages.json"},
      {R"({"system": "English"})", "not a JSON array"},
      {R"([{"system": 10, "active": true}])", "\"system\" is not a string"},
      {R"([{"system": "English", "active": "yes"}])", "\"active\" is not a bool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    document = {};
    logs().Clear();
    Open();
    document.SetResult(c.text);
    StepFrames(10);
    EXPECT_TRUE(HasLog(LogType::Error, c.reason));
    EXPECT_TRUE(view->itemList.empty());
    EXPECT_EQ(view->activeItemView->languageText.text->text, "design");
    EXPECT_EQ(Sounds("SettingsWindow_Language_ContractList"), 0);
    engine::DestroyImmediate(controller->gameObject());
    engine::DestroyImmediate(view->gameObject());
  }
  LanguageListController::SetDocumentLoader(nullptr);
  logs().Clear();
  Open();
  StepFrames(3);
  EXPECT_TRUE(HasLog(LogType::Error, "no document loader"));
  EXPECT_TRUE(view->itemList.empty());
}

// The controllers take their handlers back when they go, so nothing calls into them afterwards.
TEST_F(LanguageSelectionTest, HandlersAreTakenBackWhenTheControllersGo) {
  Open();
  Deliver(kList);
  ASSERT_TRUE(view->onLanguageSelected);
  LanguageItemView* french = Row("French");
  engine::DestroyImmediate(controller->gameObject());
  EXPECT_FALSE(view->onLanguageSelected);
  french->SendClick();  // still moves the view, stores nothing
  EXPECT_EQ(Marked(), std::vector<std::string>{"French"});
  EXPECT_EQ(engine::PlayerPrefs::GetString("Language", "none"), "none");
  EXPECT_EQ(Sounds("SettingsWindow_Language_Select"), 0);
  engine::DestroyImmediate(view);
  EXPECT_FALSE(french->onClick);
  french->SendClick();
}

TEST(LanguageList, TheShippedListNamesALanguageInEveryEntry) {
  testsupport::LogCapture logs;
  std::optional<std::string> text =
      engine::Files::ReadAllText(std::filesystem::path(ASSETS_DIR) / "mirror/tarnby/1.0.0/1/Languages/Languages.json");
  ASSERT_TRUE(text.has_value());
  std::string error;
  std::optional<std::vector<LanguageItem>> items = LanguageListController::ParseList(*text, &error);
  ASSERT_TRUE(items.has_value()) << error;
  EXPECT_FALSE(items->empty());
  EXPECT_EQ(logs.entries().size(), 0u);
  for (const LanguageItem& item : *items) {
    EXPECT_FALSE(item.native.empty()) << item.system;
    EXPECT_FALSE(item.flag.empty()) << item.system;
  }
}

}  // namespace
