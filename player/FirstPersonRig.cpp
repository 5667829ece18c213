/*
 * Builds the player's rig as a template in which each object is the child of the one before: root,
 * head, camera, weapon holder. The lookups at the end walk the same chain by the same name
 * constants, so a change of the hierarchy has to be made in both places. Components are spread to
 * suit how they find each other, on their own object or in their parents.
 */
#include "player/FirstPersonRig.h"

#include <string>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/render/Camera.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonCameraLook.h"
#include "player/FirstPersonController.h"
#include "player/FirstPersonState.h"
#include "player/FootSteps.h"
#include "player/ImpactsPerFirstPersone.h"
#include "player/LocalPlayer.h"
#include "units/Damageable.h"
#include "units/UnitEffectsController.h"

namespace {

// Play-on-awake is off, so a new rig makes no sound until a component plays the source.
engine::AudioSource* AddQuietSource(engine::GameObject& object) {
  auto* source = object.AddComponent<engine::AudioSource>();
  source->SetPlayOnAwake(false);
  return source;
}

}  // namespace

engine::GameObject* FirstPersonRig::CreateTemplate() {
  engine::GameObject* root = engine::GameObject::CreateTemplate(std::string(kRootName));
  root->SetTag("Player");
  root->SetLayer(engine::Layers::kPlayer);

  auto* body = root->AddComponent<engine::CharacterController>();
  body->SetRadius(kRadius);
  body->SetHeight(kHeight);
  // The walker takes the first source of its object for the jump and landing sounds.
  AddQuietSource(*root);
  // FootSteps, the controller and Damageable belong on the root: the walker looks for the first
  // two on its own object, and the camera look finds all three through its parents.
  root->AddComponent<FootSteps>();
  root->AddComponent<UnitEffectsController>();
  // The receiver takes the hit points of its own object when it wakes; a reference set here
  // would keep pointing at the template's.
  root->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
  root->AddComponent<CharacterHitPoints>();
  root->AddComponent<ImpactsPerFirstPersone>();
  root->AddComponent<LocalPlayer>();
  root->AddComponent<FirstPersonController>();

  engine::GameObject* head = engine::GameObject::Create(std::string(kHeadName), root->transform());
  head->SetLayer(engine::Layers::kPlayer);
  // Only the starting height; the camera look moves the head to 0.25 below the controller's top
  // once the player has control.
  head->transform()->SetLocalPosition({0.f, kHeadHeight, 0.f});
  auto* look = head->AddComponent<FirstPersonCameraLook>();
  // This and MainCamera are not looked up by the camera look, so they have to be set here; its
  // RemapReferences passes both through the map.
  look->PlayerHead = head->transform();
  // The local player's person state, which the avatar reports to the server.
  root->AddComponent<FirstPersonState>()->PlayerHead = head->transform();
  AddQuietSource(*head);  // footsteps

  engine::GameObject* camera = engine::GameObject::Create(std::string(kCameraName), head->transform());
  camera->SetTag("MainCamera");
  camera->SetLayer(engine::Layers::kPlayer);
  camera->AddComponent<engine::Camera>();
  // The camera look's OnEnable switches off the listeners it finds and then turns this one on.
  camera->AddComponent<engine::AudioListener>();
  look->headBob.MainCamera = camera->transform();

  // Below the camera, so the weapon follows the bob and the landing tilt.
  engine::GameObject* holder = engine::GameObject::Create(std::string(kWeaponHolderName), camera->transform());
  holder->SetLayer(engine::Layers::kPlayer);
  AddQuietSource(*holder);  // weapon
  return root;
}

engine::Transform* FirstPersonRig::Head(const engine::GameObject& rig) { return rig.transform()->Find(kHeadName); }

// A missing link gives null, which WeaponHolder passes on in the same way.
engine::Transform* FirstPersonRig::Camera(const engine::GameObject& rig) {
  engine::Transform* head = Head(rig);
  return head != nullptr ? head->Find(kCameraName) : nullptr;
}

engine::Transform* FirstPersonRig::WeaponHolder(const engine::GameObject& rig) {
  engine::Transform* camera = Camera(rig);
  return camera != nullptr ? camera->Find(kWeaponHolderName) : nullptr;
}
