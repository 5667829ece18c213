#include "match/Arrow3DVisibilityController.h"

#include <memory>

#include "foundations/MatchSelection.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/ArrowController3D.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "rules/Arrangement.h"

namespace {

template <class Area>
void PointAtFirstEnabled() {
  ArrowController3D* arrow = ArrowController3D::Instance();
  if (arrow == nullptr) return;
  // The areas of the kind keep their enabled ones: the first enabled points the way.
  const std::vector<Area*>& enabled = Area::All();
  if (enabled.empty()) {
    arrow->Hide();
    return;
  }
  arrow->Show(enabled.front()->gameObject());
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
