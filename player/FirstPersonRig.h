#pragma once
// The local first-person player's template object, built in code so that a level (or a test)
// can place the player with engine::Instantiate.
//
//   "FirstPersonPlayer"  (tag "Player", layer engine::Layers::kPlayer)
//     CharacterController, FirstPersonController, FootSteps, AudioSource (jump and landing),
//     UnitEffectsController, Damageable (side Peoples), CharacterHitPoints,
//     ImpactsPerFirstPersone, LocalPlayer, FirstPersonState (the person state the avatar reports)
//     "Head"             FirstPersonCameraLook (its PlayerHead), AudioSource (footsteps)
//       "MainCamera"     Camera, AudioListener (the camera look's HeadBob.MainCamera)
//         "WeaponHolder" AudioSource (weapon): parent of the weapon models
//
// Adding a weapon: make the weapon model an object under the holder, before or after cloning
// the template, e.g.
//   engine::Transform* holder = FirstPersonRig::WeaponHolder(*player);
//   engine::Instantiate(weaponTemplate, holder);        // or GameObject::Create(name, holder)
// Its FirstPersonWeaponController finds the walker (FirstPersonController) and the camera look
// among its parents; only one weapon model should be active at a time.

#include <string_view>

#include "platform/core/GameObject.h"

class FirstPersonRig {
 public:
  static constexpr std::string_view kRootName = "FirstPersonPlayer";
  static constexpr std::string_view kHeadName = "Head";
  static constexpr std::string_view kCameraName = "MainCamera";
  static constexpr std::string_view kWeaponHolderName = "WeaponHolder";

  // Standing height and radius of the character controller, and the camera's height in it.
  static constexpr float kHeight = 2.f;
  static constexpr float kRadius = 0.4f;
  static constexpr float kHeadHeight = 0.75f;

  // A new template of the rig (never live); each Instantiate of it places one player.
  static engine::GameObject* CreateTemplate();

  // Parts of a rig made here (a template or a clone); null when the object is not one.
  static engine::Transform* Head(const engine::GameObject& rig);
  static engine::Transform* Camera(const engine::GameObject& rig);
  static engine::Transform* WeaponHolder(const engine::GameObject& rig);
};
