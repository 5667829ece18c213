/*
 * Carries out the one-time effects of tutorial steps on the running game. Targets are looked up at
 * the moment an action runs, through a singleton or a list of markers matched by name id, so a
 * step can be set up before its target exists. Effects that take time go to a routine or a tween,
 * and Action returns without waiting for them. LookAtObject also holds a control lock between
 * calls and has to give it back. RegisterTutorialActions must run before a step asks for these
 * kinds by name.
 */
#include "tutorial/TutorialActions.h"

#include <cmath>
#include <vector>

#include "economy/Inventory.h"
#include "flow/LoadScene.h"
#include "foundations/AppUtilities.h"
#include "match/Location.h"
#include "net/VornhelmNetworkManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tween.h"
#include "platform/ui/ScrollRect.h"
#include "player/WeaponSettings.h"
#include "seams/TutorialAPI.h"
#include "tutorial/DemoControls.h"
#include "tutorial/TutorialCamera.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialListeners.h"
#include "ui/Carousel.h"
#include "ui/WeaponShop.h"
#include "units/framework/Unit.h"

namespace tutorial {

namespace {

// fmod keeps the sign of its input, so a negative remainder is lifted by a full turn: -30 becomes
// 330, while 725 becomes 5.
float Degrees360(float degrees) {
  float wrapped = std::fmod(degrees, 360.f);
  return wrapped < 0.f ? wrapped + 360.f : wrapped;
}

// Pitch and yaw, in [0, 360), of the rotation that faces along `direction` with world up as up.
engine::Vector2 LookAngles(const engine::Vector3& direction) {
  float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (flat == 0.f && direction.y == 0.f) return {0.f, 0.f};
  // Negated so that looking up is a negative pitch before wrapping: direction (0, 1, 1) has flat 1
  // and comes out as pitch 315, yaw 0.
  float pitch = -std::atan2(direction.y, flat) * engine::math::Rad2Deg;
  float yaw = flat == 0.f ? 0.f : std::atan2(direction.x, direction.z) * engine::math::Rad2Deg;
  return {Degrees360(pitch), Degrees360(yaw)};
}

const char* ContainerName(ContainerType type) {
  switch (type) {
    case ContainerType::Map:
      return "Map";
    case ContainerType::Weapon:
      return "Weapon";
    case ContainerType::Status:
      return "Status";
  }
  return "Unknown";
}

// Calls back for every marker with the name id, not just the first. The copy holds plain pointers,
// so a call must not destroy other markers.
template <class Call>
void ForEachTutorialObject(const std::string& nameId, Call call) {
  // Copied: showing or hiding an object may enable or disable markers.
  std::vector<TutorialObject*> all = TutorialObject::all();
  for (TutorialObject* object : all) {
    if (object->nameId == nameId) call(*object);
  }
}

}  // namespace

void AddWeapon::Action() {
  Inventory* loadout = Inventory::Instanse();
  if (loadout == nullptr) {
    engine::Debug::LogWarning("AddWeapon: no weapon loadout in the scene", this);
    return;
  }
  for (const std::string& name : _weapons) loadout->TryAddWeapons(name);
}

void ShowTutorialObject::Action() {
  ForEachTutorialObject(objectNameId, [](TutorialObject& object) { object.Show(); });
}

void DisableTutorialObject::Action() {
  ForEachTutorialObject(objectNameId, [](TutorialObject& object) { object.Hide(); });
}

void EnableTutorialCamera::Action() {
  if (auto* camera = Tutorial::TutorialCameraController::instance) camera->EnableTutorialCamera();
}

void DisableTutorialCamera::Action() {
  if (auto* camera = Tutorial::TutorialCameraController::instance) camera->DisableTutorialCamera();
}

void TutorialCameraGo::Action() {
  if (auto* camera = Tutorial::TutorialCameraController::instance)
    camera->GoTo(targetPointNameId, moveTime, easingTime);
}

void ShowTutorialDemoControls::Action() {
  if (auto* controls = Tutorial::TutorialControls::instance) controls->ShowDemoControls();
}

void LaunchZombieWaves::Action() {
  for (Location* location : AppUtilities::FindObjectsOfTypeAll<Location>()) {
    if (location->gameObject()->name() != locationName) continue;
    location->gameObject()->SetActive(true);
    if (AtackWavesManager* waves = location->WavesManager.get()) {
      waves->SetNetworkActive(true);
      waves->SendCountIndicator();  // its next spawn pass resends the enemy composition
    }
  }
  // Outside the loop, so the awakening starts once, whether or not a location matched, and it
  // reaches units everywhere, not only those of the location.
  if (awakeZombies) StartRoutine(AwakeZombies());
}

// Waits before each round, so units are first awakened at 0.2 s and last at 2 s. The unit list is
// read afresh every round, which lets units spawned in between be awakened too.
engine::Routine LaunchZombieWaves::AwakeZombies() {
  for (int i = 0; i < kAwakenings; ++i) {
    co_await engine::WaitForSeconds{kAwakeInterval};
    std::vector<UniUnit::Unit*> units = UniUnit::Unit::all();
    for (UniUnit::Unit* unit : units) unit->Awaken();
  }
}

void LoadNewScene::Action() {
  VornhelmNetworkManager::Close();
  if (sceneName == LoadScene::BaseScene) {
    LoadScene::LoadBase();
  } else {
    LoadScene::LoadSimple(sceneName);
  }
}

// The flag keeps locks and unlocks paired: running the action again during a turn does not lock
// twice. This action is passed as the owner, and Unlock must pass the same one.
void LookAtObject::Lock() {
  if (_locked) return;
  _locked = true;
  if (TutorialAPI::ControlLock) TutorialAPI::ControlLock(this, true);
}

void LookAtObject::Unlock() {
  if (!_locked) return;
  _locked = false;
  if (TutorialAPI::ControlLock) TutorialAPI::ControlLock(this, false);
}

// Disabling the action in mid-turn gives the control back at once; if the tween still completes
// later, its Unlock finds the flag cleared and does nothing.
void LookAtObject::OnDisable() { Unlock(); }

void LookAtObject::Action() {
  MeshObject* marker = FindMarker(MeshObject::all(), lookAtObjectNameId);
  if (marker == nullptr) return;
  Lock();
  auto find = [](const std::string& nameId) -> engine::GameObject* {
    for (LookingObject* looking : LookingObject::all()) {
      if (looking->objectNameId == nameId) return looking->gameObject();
    }
    return nullptr;
  };
  engine::GameObject* body = find(lookingObjectNameId);
  engine::GameObject* head = find(lookingObjectHeadNameId);
  if (body == nullptr || head == nullptr) {
    // Nothing will turn, so nothing would ever end the lock: give the control back now.
    engine::Debug::LogWarning(
        "LookAtObject: no looking object \"" + (body == nullptr ? lookingObjectNameId : lookingObjectHeadNameId) + "\"",
        this);
    Unlock();
    return;
  }
  // Both angles are measured from the body's position, not the head's. The body gets only the yaw
  // and the head only a local pitch: a marker 3 m along x and 3 m along z at the body's height
  // gives yaw 45 and pitch 0.
  engine::Vector2 angles = LookAngles(marker->transform()->position() - body->transform()->position());
  engine::Tweens::Rotate(body, {0.f, angles.y, 0.f}, moveTime)
      .SetEase(engine::EaseType::easeInOutSine)
      .SetIgnoreTimeScale(true);
  // The action may be destroyed before the tween ends, so the callback holds a checked reference
  // instead of the raw pointer. Handlers of onComplete run while the control is still locked.
  engine::Ref<LookAtObject> self(this);
  engine::Tweens::RotateLocal(head, {angles.x, 0.f, 0.f}, moveTime)
      .SetEase(engine::EaseType::easeInOutSine)
      .SetIgnoreTimeScale(true)
      .OnComplete([self] {
        if (!self) return;
        self->onComplete.Invoke();
        self->Unlock();
      });
}

void MethodCall::Action() { StartRoutine(CallAfterDelay(objectNameId, callDelay)); }

// The name id is taken by value because the routine outlives the call that started it; a reference
// could dangle across the wait.
engine::Routine MethodCall::CallAfterDelay(std::string nameId, float delay) {
  co_await engine::WaitForSecondsRealtime{delay};
  // A call may enable or disable agents: walk a copy of the list as it stood.
  const std::vector<MethodCallAgent*> agents = MethodCallAgent::all();
  for (MethodCallAgent* agent : agents) {
    if (agent->nameId == nameId) agent->CallMethod();
  }
  engine::Debug::Log("method CALLED");
}

// Asks whether the container can still be claimed and only then starts the grant. The grant's
// result is not read, so the "opened" log means that the claim was allowed, not that anything has
// arrived.
void OpenContainer::Action() {
  TutorialAPI* api = TutorialAPI::Instance();
  bool owned = false;
  switch (containerType) {
    case ContainerType::Map:
      owned = api->CanGetMoneyToBuyMap();
      if (owned) engine::Task<bool> grant = api->GetMoneyToBuyMap();
      break;
    case ContainerType::Weapon:
      owned = api->CanGetMoneyToBuyWeapon();
      if (owned) engine::Task<bool> grant = api->GetMoneyToBuyWeapon();
      break;
    case ContainerType::Status:
      owned = api->CanGetFreeStatus();
      if (owned) engine::Task<bool> grant = api->GetFreeStatus();
      break;
  }
  std::string name = ContainerName(containerType);
  engine::Debug::Log(owned ? "Container " + name + "opened" : "Unable to open container " + name);
}

void SelectWeaponInWeaponShop::Action() {
  CanvasObject* marker = FindMarker(CanvasObject::all(), weaponsShopNameId);
  if (marker == nullptr) return;
  if (auto* shop = marker->GetComponent<WeaponShop>()) shop->SelectWeapon(targetWeaponItemId);
}

void StopScrollAction::Action() {
  CanvasObject* marker = FindMarker(CanvasObject::all(), scrollNameId);
  if (marker == nullptr) return;
  if (auto* scroll = marker->GetComponent<engine::ScrollRect>()) {
    scroll->SetEnabled(false);
    StartRoutine(ScrollOnAfterPause(engine::Ref<engine::ScrollRect>(scroll)));
  }
  // Independent of the scroll view above: the carousel still glides when the marker has no
  // ScrollRect, and the drag is stopped even if no card matches.
  auto* snap = marker->GetComponent<ScrollRectSnap>();
  if (snap == nullptr) return;
  snap->StopDrag();
  for (CanvasObject* card : CanvasObject::all()) {
    if (card->nameId != scrollingObjectNameId) continue;
    auto* item = card->GetComponent<WeaponShopItem>();
    // Cards can share one name id, so the shop item id picks the right one. Cards without a shop
    // item or a weapon are skipped, and the first match ends the search.
    if (item == nullptr || !item->Weapon || item->Weapon->ShopSettings.itemID != scrollingObjectShopItemId) continue;
    snap->GoToElement(engine::RectTransform::Ensure(*card->gameObject()));
    return;
  }
}

// The shop may be closed during the wait, hence the reference that is checked before the scroll
// view is switched back on.
engine::Routine StopScrollAction::ScrollOnAfterPause(engine::Ref<engine::ScrollRect> scroll) {
  co_await engine::WaitForSecondsRealtime{kScrollOffSeconds};
  if (scroll) scroll->SetEnabled(true);
}

void RegisterTutorialActions() {
  using Kinds = StepPartKinds<AbstractAction>;
  // These strings are the lookup keys for StepPartKinds::Add, so renaming one also means changing
  // whatever asks for it.
  Kinds::RegisterKind<AddWeapon>("AddWeapon");
  Kinds::RegisterKind<ShowTutorialObject>("ShowTutorialObject");
  Kinds::RegisterKind<DisableTutorialObject>("DisableTutorialObject");
  Kinds::RegisterKind<EnableTutorialCamera>("EnableTutorialCamera");
  Kinds::RegisterKind<DisableTutorialCamera>("DisableTutorialCamera");
  Kinds::RegisterKind<TutorialCameraGo>("TutorialCameraGo");
  Kinds::RegisterKind<ShowTutorialDemoControls>("ShowTutorialDemoControls");
  Kinds::RegisterKind<LaunchZombieWaves>("LaunchZombieWaves");
  Kinds::RegisterKind<LoadNewScene>("LoadNewScene");
  Kinds::RegisterKind<LookAtObject>("LookAtObject");
  Kinds::RegisterKind<MethodCall>("MethodCall");
  Kinds::RegisterKind<OpenContainer>("OpenContainer");
  Kinds::RegisterKind<SelectWeaponInWeaponShop>("SelectWeaponInWeaponShop");
  Kinds::RegisterKind<StopScrollAction>("StopScrollAction");
}

}  // namespace tutorial
