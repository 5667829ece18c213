#include "match/Arrow3DVisibilityController.h"

#include <memory>

#include "foundations/AppUtilities.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/ArrowController3D.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "rules/Arrangement.h"
#include "seams/MatchSelection.h"

namespace {

template <class Area>
void PointAtFirstEnabled() {
  ArrowController3D* arrow = ArrowController3D::Instance();
  if (arrow == nullptr) return;
  for (Area* area : AppUtilities::FindObjectsOfTypeAll<Area>()) {
    if (area->isActiveAndEnabled()) {
      arrow->Show(area->gameObject());
      return;
    }
  }
  arrow->Hide();
}

}  // namespace

void Arrow3DVisibilityController::SearchLoadingArea() { PointAtFirstEnabled<SupplyLoadingArea>(); }

void Arrow3DVisibilityController::SearchUnloadingArea() { PointAtFirstEnabled<SupplyUnloadingArea>(); }

void Arrow3DVisibilityController::Start() { StartRoutine(FollowCarriedItems()); }

engine::Routine Arrow3DVisibilityController::FollowCarriedItems() {
  co_await engine::WaitWhile{[] { return MatchSelection::LobbyIsActive; }};
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  const std::shared_ptr<Arrangement::GameRulesConfig> rules = hud->GameRules.Value();
  // Before a level applies its rules they read as the default record, whose goal is KillAll.
  if (rules == nullptr || rules->Goal != Arrangement::Goal::DeliveredObjects) co_return;
  SearchLoadingArea();
  hud->PortableItems.CountTakenItems.AddListener(this, [this](int carried) {
    if (carried <= 0) {
      SearchLoadingArea();
    } else {
      SearchUnloadingArea();
    }
  });
}
