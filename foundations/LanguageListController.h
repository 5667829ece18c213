#pragma once
// The data side of the language chooser: reads the remote list "Languages/Languages.json" when
// created, builds the chooser's rows once the list is there, marks the current language, and
// stores the language the player picks as the current one of the localisation table (which then
// fetches and merges its texts). Main thread only.
//
// The list is a JSON array of {"system", "native", "flag", "active"}; only active entries get a
// row. The document comes through the loader set with SetDocumentLoader: the remote
// configuration, which sits above this folder, installs its keyed load that retries until a
// mirror answers. Without a loader, or with a document that is not such a list, the list stays
// empty (with a line) and the chooser shows no rows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/LanguageItemView.h"
#include "foundations/LanguageItemsViewController.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"

class LanguageListController : public engine::Component {
 public:
  using LanguageItem = ::LanguageItem;
  // A text document by key; none when it could not be had.
  using DocumentLoader = std::function<engine::Task<std::optional<std::string>>(std::string key)>;

  static constexpr std::string_view ListKey = "Languages/Languages.json";

  static void SetDocumentLoader(DocumentLoader loader);

  // The entries of a list document in its order; none, with the reason in `error`, when it is
  // not a JSON array of entries (a member of the wrong type counts; a missing one is left empty).
  // An entry whose "system" names no system language is left out with a warning: no language
  // could be stored for it.
  static std::optional<std::vector<LanguageItem>> ParseList(std::string_view text, std::string* error = nullptr);

  engine::Ref<LanguageItemsViewController> itemsViewController;
  std::vector<LanguageItem> languageList;

  // Stores the language of that name as the current one and plays the select sound; a name that
  // is no language is logged and changes nothing.
  void OnLanguageSelected(const std::string& languageString);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static engine::Task<void> LoadList(engine::Ref<LanguageListController> self);
  engine::Routine BuildWhenListed();
  void BuildList();

  bool _subscribed = false;
};
