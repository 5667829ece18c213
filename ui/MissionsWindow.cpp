/*
 * Opens the map's chapter windows and fills the missions list. A chapter button on MapWindow runs
 * OpenChapter, which waits for MissionsWindow::Open and then stores the chapter's name on the
 * window it gets back. MissionsWindow::Start looks that name up in the maps catalogue and clones
 * the item template once per mission, so the name has to be in place before Start runs.
 */
#include "ui/MissionsWindow.h"

#include <utility>

#include "analytics/Metrica.h"
#include "content/MapsConfig.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

using engine::Debug;
using engine::Format;
using engine::Task;

// The event is sent before the window manager is asked, so a window that then fails to open is
// still reported. A null window gives a null result silently; a window of another type is logged
// and also gives null.
Task<engine::Ref<MissionsWindow>> MissionsWindow::Open() {
  PlayerDataController* player = PlayerDataController::Instanse();
  Metrica::ReportEvent(
      "GUI.OpenWindow.MissionsWindow",
      {{"satus", std::string(PremiumStatusName(player != nullptr ? player->Status() : PremiumStatus::NoStatus))},
       {"playerID", player != nullptr ? player->ID() : std::string()}});
  Task<engine::Ref<AbstractDialog>> shown = AbstractUIManager::MissionsWindow();
  engine::Ref<AbstractDialog> window = co_await shown;
  auto* missions = dynamic_cast<MissionsWindow*>(window.get());
  if (window && missions == nullptr) {
    Debug::LogWarning("The missions window's template holds another window", window.get());
  }
  co_return engine::Ref<MissionsWindow>(missions);
}

void MissionsWindow::Start() {
  if (backButton) {
    engine::Ref<MissionsWindow> self(this);
    backButton->onClick.AddListener([self] {
      if (self) self->Back();
    });
  }
  if (chapterText) chapterText->text = Localization::Instanse()->Item(Format("MapWindow.{0}", Chapter));
  if (!itemTemplate) {
    Debug::LogWarning("MissionsWindow: no mission template", this);
    return;
  }
  const MapsConfig::Chapter* chapter = nullptr;
  if (MapsConfig* maps = MapsConfig::Instanse()) {
    for (const MapsConfig::Chapter& candidate : maps->Chapters) {
      if (candidate.Name == Chapter) {
        chapter = &candidate;
        break;
      }
    }
  }
  engine::Transform* parent = itemTemplate->transform()->parent();
  if (chapter == nullptr) {
    Debug::LogWarning(Format("MissionsWindow: the maps catalogue has no chapter \"{0}\"", Chapter), this);
  } else {
    auto* list = parent != nullptr ? parent->GetComponent<engine::RectTransform>() : nullptr;
    if (list != nullptr) {
      // Only the height changes: five missions give 5 * 394 = 1970, and a chapter without missions
      // gives 0.
      engine::Vector2 size = list->sizeDelta();
      size.y = kItemHeight * static_cast<float>(chapter->Missions.size());
      list->SetSizeDelta(size);
    }
    for (const MapsConfig::Mission& mission : chapter->Missions) {
      MissionItem* item = engine::Instantiate(itemTemplate.get(), parent);
      item->Data = mission;
    }
  }
  // Hidden last, so the copies are taken before this call changes the template. It also runs for
  // an unknown chapter, which leaves the list empty.
  itemTemplate->gameObject()->SetActive(false);
}

void MapWindow::Start() {
  engine::Ref<MapWindow> self(this);
  if (backButton) {
    backButton->onClick.AddListener([self] {
      if (self) self->Back();
    });
  }
  if (swampButton) {
    swampButton->onClick.AddListener([self] {
      if (self) Task<void> open = self->ClickSwamp();
    });
  }
  if (cityButton) {
    cityButton->onClick.AddListener([self] {
      if (self) Task<void> open = self->ClickCity();
    });
  }
}

Task<void> MapWindow::ClickSwamp() { return OpenChapter("SWAMP"); }
Task<void> MapWindow::ClickCity() { return OpenChapter("CITY"); }

// Static, with the name taken by value: the coroutine keeps its own copy across the wait and does
// not touch the map window, which may be gone by the time the missions window arrives.
Task<void> MapWindow::OpenChapter(std::string chapter) {
  Task<engine::Ref<MissionsWindow>> opened = MissionsWindow::Open();
  engine::Ref<MissionsWindow> window = co_await opened;
  if (window) window->Chapter = std::move(chapter);
}

void MissionsWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(backButton);
  map.Remap(chapterText);
  map.Remap(itemTemplate);
}

void MapWindow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(backButton);
  map.Remap(swampButton);
  map.Remap(cityButton);
}

void MapMenu::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(BackButton);
  map.Remap(OpenSecretLocationButton);
  map.Remap(PerfomanceButton);
  map.Remap(PlayerOptionsButton);
  map.Remap(OpenLocationPrice);
  map.Remap(CoinsCountText);
}
