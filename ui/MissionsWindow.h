#pragma once
// The map's windows: the map window with its two chapters, the missions window that lists one
// chapter's missions, and the map menu's widgets. The window manager opens them and sets their
// back action.

#include <string>

#include "platform/core/Object.h"
#include "platform/core/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "seams/AbstractDialog.h"
#include "ui/MissionItem.h"

class MissionsWindow : public AbstractDialog {
 public:
  // The height of one mission in the list.
  static constexpr float kItemHeight = 394.f;

  engine::Ref<engine::Button> backButton;
  engine::Ref<engine::Text> chapterText;
  engine::Ref<MissionItem> itemTemplate;
  std::string Chapter;  // the chapter's name in the maps catalogue

  // Opens the window through the window manager (reported to analytics); null when the manager
  // has none.
  static engine::Task<engine::Ref<MissionsWindow>> Open();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;
};

class MapWindow : public AbstractDialog {
 public:
  engine::Ref<engine::Button> backButton;
  engine::Ref<engine::Button> swampButton;
  engine::Ref<engine::Button> cityButton;

  // Open the missions window of the chapter "SWAMP" or "CITY".
  engine::Task<void> ClickSwamp();
  engine::Task<void> ClickCity();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  static engine::Task<void> OpenChapter(std::string chapter);
};

// The map menu: widgets only, made in the editor.
class MapMenu : public AbstractDialog {
 public:
  engine::Ref<engine::Button> BackButton;
  engine::Ref<engine::Button> OpenSecretLocationButton;
  engine::Ref<engine::Button> PerfomanceButton;
  engine::Ref<engine::Button> PlayerOptionsButton;
  engine::Ref<engine::Text> OpenLocationPrice;
  engine::Ref<engine::Text> CoinsCountText;

  void RemapReferences(const engine::ObjectRemap& map) override;
};
