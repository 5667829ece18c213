#include "tools/botclient/BotErrand.h"

#include "hud/PlayerIndicatorsController.h"
#include "match/AbstractArea.h"
#include "match/Arrow3DVisibilityController.h"
#include "match/ArrowController3D.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "player/FirstPersonState.h"
#include "rules/Arrangement.h"

namespace {

int Carried() { return PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Value(); }

std::string Crates(int count) { return count == 1 ? "a crate" : std::to_string(count) + " crates"; }

float FlatDistance(const engine::Vector3& a, const engine::Vector3& b) {
  return glm::length(engine::Vector2(a.x - b.x, a.z - b.z));
}

}  // namespace

bool BotErrand::DeliveryMatch() {
  const auto& rules = PlayerIndicatorsController::Instance()->GameRules.Value();
  if (rules != nullptr && rules->Goal == Arrangement::Goal::DeliveredObjects) return true;
  // The arrow shows only in a delivery match: a level whose rules this client has not heard yet
  // may still have one pointing.
  const ArrowController3D* arrow = ArrowController3D::Instance();
  return arrow != nullptr && arrow->isActiveAndEnabled() && arrow->Target() != nullptr;
}

std::optional<BotErrand::Way> BotErrand::Next(FirstPersonState& state) {
  const int carried = Carried();
  FollowCarried(state, carried);
  if (!DeliveryMatch()) {
    _way.reset();
    return std::nullopt;
  }
  ArrowController3D* arrow = ArrowController3D::Instance();
  if (arrow == nullptr || arrow->Target() == nullptr) {
    const double now = engine::Time::time();
    Arrow3DVisibilityController* chooser = Chooser();
    if (chooser != nullptr && now - _searchedAt >= kSearchAgainSeconds) {
      _searchedAt = now;
      Search(*chooser, carried);
    }
    arrow = ArrowController3D::Instance();
  } else if (_ownArrow && engine::Time::time() - _ownMadeAt < kSearchAgainSeconds) {
    // The bot's own arrow starts at the loading area (in its first frames) and then follows
    // changes only: a rig that already carried when it came is pointed on from what it carries.
    if (auto* chooser = _ownArrow->GetComponent<Arrow3DVisibilityController>()) Search(*chooser, carried);
  }
  engine::Transform* target = arrow != nullptr ? arrow->Target() : nullptr;
  if (target == nullptr) {
    _way.reset();
    return std::nullopt;
  }
  const auto* area = target->GetComponent<AbstractArea>();
  Way way;
  way.kind = (area != nullptr ? dynamic_cast<const SupplyUnloadingArea*>(area) != nullptr : carried > 0)
                 ? Kind::Unloading
                 : Kind::Loading;
  way.to = target->position();
  // The arrow may point at something else than an area: close to it is there.
  const float reach = area != nullptr ? area->Radius * kStandShare : kNoAreaReach;
  way.arrived = FlatDistance(state.transform()->position(), way.to) < reach;
  _way = way;
  return way;
}

void BotErrand::FollowCarried(FirstPersonState& state, int carried) {
  if (_carried < 0 || carried == _carried) {
    _carried = carried;
    return;
  }
  const int change = carried - _carried;
  _carried = carried;
  if (!Say) return;
  if (change > 0) {
    Say("took " + Crates(change));
    return;
  }
  // Fewer in the unloading area is a delivery; anywhere else they were dropped (a death drops
  // part of them).
  bool delivering = false;
  for (const SupplyUnloadingArea* area : SupplyUnloadingArea::All()) {
    if (area->ContainsForServer(state.transform()->position())) delivering = true;
  }
  Say((delivering ? "delivered " : "dropped ") + Crates(-change));
}

void BotErrand::Search(Arrow3DVisibilityController& chooser, int carried) {
  if (carried > 0) {
    chooser.SearchUnloadingArea();
  } else {
    chooser.SearchLoadingArea();
  }
}

Arrow3DVisibilityController* BotErrand::Chooser() {
  if (auto* chooser = engine::FindObjectOfType<Arrow3DVisibilityController>()) return chooser;
  if (_ownArrow) return _ownArrow->GetComponent<Arrow3DVisibilityController>();
  // A level without an arrow: one of the bot's own, in the level's scene so that it goes with it.
  engine::GameObject* own = engine::GameObject::Create("[BotArrow]");
  if (ArrowController3D::Instance() == nullptr) own->AddComponent<ArrowController3D>();
  _ownArrow = own;
  _ownMadeAt = engine::Time::time();
  return own->AddComponent<Arrow3DVisibilityController>();
}

std::string BotErrand::Status() const {
  if (!_way) return DeliveryMatch() ? "carrying " + std::to_string(_carried) + ", no area to go to" : std::string();
  const char* area = _way->kind == Kind::Loading ? "the loading area" : "the unloading area";
  return "carrying " + std::to_string(_carried) + (_way->arrived ? ", standing in " : ", going to ") + area;
}
