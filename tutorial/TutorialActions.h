#pragma once
// What tutorial steps do to the game: give weapons, show and hide tutorial objects, drive the
// tutorial camera and the demo controls, start a location's waves, turn the player towards a
// marker, call scene-bound methods, open the free tutorial containers, load scenes and drive the
// weapon shop's carousel. Each kind
// acts once, when its step runs it; a name id that matches nothing makes it do nothing.
//
//   tutorial::RegisterTutorialActions();  // once at start-up; scenes then name the kinds
//   auto* give = tutorial::StepPartKinds<tutorial::AbstractAction>::Add(*stepObject, "AddWeapon");

#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Routine.h"
#include "platform/tween/Easing.h"
#include "tutorial/TutorialStepParts.h"

namespace engine {
class GameObject;
class ScrollRect;
}  // namespace engine

namespace tutorial {

class AddWeapon : public AbstractAction {
 public:
  std::vector<std::string> _weapons;  // each goes into its slot only while that slot is empty

 protected:
  void Action() override;
};

class ShowTutorialObject : public AbstractAction {
 public:
  std::string objectNameId;

 protected:
  void Action() override;
};

class DisableTutorialObject : public AbstractAction {
 public:
  std::string objectNameId;

 protected:
  void Action() override;
};

class EnableTutorialCamera : public AbstractAction {
 protected:
  void Action() override;
};

class DisableTutorialCamera : public AbstractAction {
 protected:
  void Action() override;
};

class TutorialCameraGo : public AbstractAction {
 public:
  std::string targetPointNameId;
  float moveTime = 0.f;
  engine::EaseType easingTime = engine::EaseType::linear;

 protected:
  void Action() override;
};

class ShowTutorialDemoControls : public AbstractAction {
 protected:
  void Action() override;
};

// Activates the locations named `locationName` (inactive ones too) and restarts their waves;
// with `awakeZombies`, awakens every unit ten times, 0.2 s of game time apart.
class LaunchZombieWaves : public AbstractAction {
 public:
  static constexpr int kAwakenings = 10;
  static constexpr float kAwakeInterval = 0.2f;

  std::string locationName;
  bool awakeZombies = false;

 protected:
  void Action() override;

 private:
  static engine::Routine AwakeZombies();
};

class LoadNewScene : public AbstractAction {
 public:
  std::string sceneName;

 protected:
  void Action() override;
};

// Turns a body (yaw) and its head (pitch) towards a 3D marker over `moveTime` seconds of real
// time, with the player's control locked meanwhile.
class LookAtObject : public AbstractAction {
 public:
  engine::Event<> onComplete;
  std::string lookAtObjectNameId;
  std::string lookingObjectNameId;
  std::string lookingObjectHeadNameId;
  float moveTime = 1.f;

  void OnDisable() override;

 protected:
  void Action() override;

 private:
  void Lock();
  void Unlock();
  bool _locked = false;
};

class MethodCall : public AbstractAction {
 public:
  std::string objectNameId;
  float callDelay = 0.f;  // seconds of real time

 protected:
  void Action() override;

 private:
  static engine::Routine CallAfterDelay(std::string nameId, float delay);
};

enum class ContainerType { Map = 0, Weapon = 1, Status = 2 };

// Opens the free tutorial container of its type while the player still owns it; it does not
// wait for the grant.
class OpenContainer : public AbstractAction {
 public:
  ContainerType containerType = ContainerType::Map;

 protected:
  void Action() override;
};

// Focuses the weapon with the shop item id `targetWeaponItemId` in the weapon shop that carries
// the UI marker named `weaponsShopNameId`.
class SelectWeaponInWeaponShop : public AbstractAction {
 public:
  std::string weaponsShopNameId;
  int targetWeaponItemId = 0;

 protected:
  void Action() override;
};

// Stops the scroll list on the UI marker named `scrollNameId` (its scroll view is off for one
// second of real time, which ends a fling) and glides its carousel to the card of the weapon with
// the shop item id `scrollingObjectShopItemId` among the UI markers named `scrollingObjectNameId`.
class StopScrollAction : public AbstractAction {
 public:
  static constexpr float kScrollOffSeconds = 1.f;

  std::string scrollNameId;
  std::string scrollingObjectNameId;
  int scrollingObjectShopItemId = 0;

 protected:
  void Action() override;

 private:
  static engine::Routine ScrollOnAfterPause(engine::Ref<engine::ScrollRect> scroll);
};

// Makes every action kind above known to scenes by its name.
void RegisterTutorialActions();

}  // namespace tutorial
