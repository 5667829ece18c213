/*
 * Loads the language list through an installed loader, parses it, builds the chooser's rows and
 * stores the language the player picks. Awake starts the load and Start starts a waiting routine;
 * the two meet in languageList, which the routine checks each frame until it has entries.
 * BuildList then makes the rows, selects the current language and subscribes to the view last. The
 * loader has to be installed before Awake, which looks it up once.
 */
#include "foundations/LanguageListController.h"

#include <utility>

#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "foundations/SystemLanguage.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"

namespace {

// A function-local static is built on first use, so a loader can be installed even during static
// initialisation. All controllers share it.
LanguageListController::DocumentLoader& Loader() {
  static LanguageListController::DocumentLoader loader;
  return loader;
}

// The parsed value Unknown is refused as well, since it can't serve as a choice.
bool IsLanguage(std::string_view name) {
  std::optional<SystemLanguage> language = ParseSystemLanguage(name);
  return language.has_value() && *language != SystemLanguage::Unknown;
}

// A member of an entry: left as it is when absent; false (with the reason) when of another type.
template <class T>
bool ReadMember(const nlohmann::json& entry, const char* name, T& out, std::size_t index, std::string& error) {
  auto it = entry.find(name);
  // A JSON null counts as absent, so `out` keeps its default; `active`, for instance, stays false.
  if (it == entry.end() || it->is_null()) return true;
  bool fits;
  // Any T other than bool is checked as a string, so a member of a further type needs its own
  // branch here.
  if constexpr (std::is_same_v<T, bool>)
    fits = it->is_boolean();
  else
    fits = it->is_string();
  if (!fits) {
    error = engine::Format("entry {0}: \"{1}\" is not a {2}", index, name, std::is_same_v<T, bool> ? "bool" : "string");
    return false;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

void LanguageListController::SetDocumentLoader(DocumentLoader loader) { Loader() = std::move(loader); }

std::optional<std::vector<LanguageItem>> LanguageListController::ParseList(std::string_view text, std::string* error) {
  std::string reason;
  std::optional<nlohmann::json> document = engine::JsonUtility::Parse(text, ListKey, &reason);
  auto fail = [&](std::string why) -> std::optional<std::vector<LanguageItem>> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (!document) return fail(reason);
  if (!document->is_array()) return fail(engine::Format("{0}: not a JSON array", ListKey));
  std::vector<LanguageItem> items;
  for (std::size_t i = 0; i < document->size(); ++i) {
    const nlohmann::json& entry = (*document)[i];
    if (!entry.is_object()) return fail(engine::Format("{0}: entry {1} is not an object", ListKey, i));
    LanguageItem item;
    // The chain stops at the first member that doesn't fit, and one such member rejects the whole
    // list, whereas an unknown language below costs just its own entry. Entries count from 0: a
    // text in the third entry's flag for activity gives `entry 2: "active" is not a bool`.
    if (!ReadMember(entry, "system", item.system, i, reason) || !ReadMember(entry, "native", item.native, i, reason) ||
        !ReadMember(entry, "flag", item.flag, i, reason) || !ReadMember(entry, "active", item.active, i, reason)) {
      return fail(engine::Format("{0}: {1}", ListKey, reason));
    }
    if (!IsLanguage(item.system)) {
      engine::Debug::LogWarning(
          engine::Format("{0}: entry {1} names no language (\"{2}\"): left out", ListKey, i, item.system));
      continue;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// LoadList is static and gets a Ref instead of `this`, so a component destroyed during the load is
// noticed and not dereferenced.
void LanguageListController::Awake() { LoadList(engine::Ref<LanguageListController>(this)); }

engine::Task<void> LanguageListController::LoadList(engine::Ref<LanguageListController> self) {
  // Copied into the coroutine, so installing another loader during the wait doesn't destroy the
  // callable whose task is still running.
  DocumentLoader loader = Loader();
  if (!loader) {
    engine::Debug::LogError(
        engine::Format("LanguageListController: no document loader for {0}: no languages offered", ListKey));
    co_return;
  }
  engine::Task<std::optional<std::string>> load = loader(std::string(ListKey));
  std::optional<std::string> text = co_await load;
  LanguageListController* controller = self.get();
  if (controller == nullptr) co_return;  // gone while the document was on its way
  if (!text) {
    engine::Debug::LogError(engine::Format("LanguageListController: {0} could not be loaded", ListKey), controller);
    co_return;
  }
  std::string error;
  std::optional<std::vector<LanguageItem>> items = ParseList(*text, &error);
  if (!items) {
    engine::Debug::LogError(engine::Format("LanguageListController: {0}", error), controller);
    co_return;
  }
  // This ends the wait in BuildWhenListed, provided at least one entry is left; an empty array
  // keeps the routine waiting.
  controller->languageList = std::move(*items);
}

void LanguageListController::Start() { StartRoutine(BuildWhenListed()); }

engine::Routine LanguageListController::BuildWhenListed() {
  while (languageList.empty()) co_await engine::NextFrame{};
  BuildList();
}

void LanguageListController::BuildList() {
  LanguageItemsViewController* view = itemsViewController.get();
  if (view == nullptr) {
    engine::Debug::LogError("LanguageListController: no items view controller to show the languages", this);
    return;
  }
  // Stays the choice when no entry of the list names the current language.
  std::string selected = "English";
  std::string current(SystemLanguageName(Localization::Instanse()->CurrenLanguage()));
  for (const LanguageItem& item : languageList) {
    if (item.active) {
      view->InitializeNewItem(item);
      view->SetContentHeight();
    }
    if (item.system == current) selected = current;
  }
  // Raised while our handler is not set yet: the start-up selection stores nothing.
  view->ActivateItem(selected);
  // A handler set by someone else is kept. _subscribed then stays false, which tells OnDestroy to
  // leave that handler alone.
  if (!view->onLanguageSelected) {
    view->onLanguageSelected = [this](const std::string& language) { OnLanguageSelected(language); };
    _subscribed = true;
  }
}

void LanguageListController::OnLanguageSelected(const std::string& languageString) {
  engine::Debug::Log("switched to language: " + languageString);
  std::optional<SystemLanguage> language = ParseSystemLanguage(languageString);
  // Checked before anything is stored, so a bad name can't overwrite the saved preference.
  if (!language || *language == SystemLanguage::Unknown) {
    engine::Debug::LogError(
        engine::Format("LanguageListController: \"{0}\" is not a language: the current one is kept", languageString),
        this);
    return;
  }
  Localization::Instanse()->SetCurrenLanguage(*language);
  if (MainSoundManager* sounds = MainSoundManager::Instance()) sounds->PlayUISound("SettingsWindow_Language_Select");
}

void LanguageListController::OnDestroy() {
  if (!_subscribed) return;
  _subscribed = false;
  // The handler captured `this`, so a view that outlives this controller must not keep it.
  if (LanguageItemsViewController* view = itemsViewController.get()) view->onLanguageSelected = nullptr;
}
