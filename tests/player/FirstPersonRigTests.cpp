/*
 * Checks the first-person player at three stages: as a template, as a clone placed in a scene, and
 * with weapon-like children under its holder. The fixture supplies the scene: Template() gives the
 * shared original, and Player() places a copy, after which the tests read walker, body and look.
 * Tests that place a player call Floor() first, so there is ground under it. Expected parts are
 * looked up on the very object under test, so a clone still wired to the template's parts fails.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/render/Camera.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonCameraLook.h"
#include "player/FirstPersonController.h"
#include "player/FirstPersonRig.h"
#include "player/FootSteps.h"
#include "player/ImpactsPerFirstPersone.h"
#include "player/LocalPlayer.h"
#include "tests/player/fixtures/movement/MovementScene.h"
#include "units/Damageable.h"
#include "units/UnitEffectsController.h"

namespace {

using engine::GameObject;
using engine::InputAxis;
using engine::Vector3;
using movementtest::MovementTest;

class FirstPersonRigTest : public MovementTest {};

// Stands in for a weapon model: like the weapon, it takes the walker and the look from its
// parents when it wakes.
struct WeaponProbe : engine::Component {
  // Both lookups run once, on waking, and nothing repeats them. The probe's object must therefore
  // already sit under the holder by then, or the two pointers stay null.
  void Awake() override {
    walker = GetComponentInParent<FirstPersonController>();
    look = GetComponentInParent<FirstPersonCameraLook>();
  }
  FirstPersonController* walker = nullptr;
  FirstPersonCameraLook* look = nullptr;
};

TEST_F(FirstPersonRigTest, TheTemplateHasEveryPart) {
  const GameObject* rig = Template();
  // An assertion that stops the test, because everything below dereferences the rig. The same
  // holds for the other ASSERT_NE checks here.
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->isTemplate());
  EXPECT_EQ(rig->name(), FirstPersonRig::kRootName);
  EXPECT_EQ(rig->tag(), "Player");
  EXPECT_EQ(rig->layer(), engine::Layers::kPlayer);

  auto* body = rig->GetComponent<engine::CharacterController>();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->height(), FirstPersonRig::kHeight);
  EXPECT_FLOAT_EQ(body->radius(), FirstPersonRig::kRadius);
  EXPECT_NE(rig->GetComponent<FirstPersonController>(), nullptr);
  EXPECT_NE(rig->GetComponent<FootSteps>(), nullptr);
  EXPECT_NE(rig->GetComponent<UnitEffectsController>(), nullptr);
  auto* receiver = rig->GetComponent<Damageable>();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->Side, Damageable::UnitSide::Peoples);
  EXPECT_NE(rig->GetComponent<CharacterHitPoints>(), nullptr);
  EXPECT_NE(rig->GetComponent<ImpactsPerFirstPersone>(), nullptr);
  EXPECT_NE(rig->GetComponent<LocalPlayer>(), nullptr);

  engine::Transform* head = FirstPersonRig::Head(*rig);
  engine::Transform* camera = FirstPersonRig::Camera(*rig);
  engine::Transform* holder = FirstPersonRig::WeaponHolder(*rig);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(holder, nullptr);
  // The parts form one chain: rig, head, camera, holder. Turning the head therefore carries the
  // camera and the weapon with it, while turning the rig carries all three.
  EXPECT_EQ(head->parent(), rig->transform());
  EXPECT_EQ(camera->parent(), head);
  EXPECT_EQ(holder->parent(), camera);
  EXPECT_EQ(holder->gameObject()->name(), FirstPersonRig::kWeaponHolderName);
  EXPECT_NEAR(head->localPosition().y, FirstPersonRig::kHeadHeight, 1e-6f);

  auto* look = head->GetComponent<FirstPersonCameraLook>();
  ASSERT_NE(look, nullptr);
  // The look sits on the head and must refer to that same head, while its head bob moves the
  // camera one level below.
  EXPECT_EQ(look->PlayerHead.get(), head);
  EXPECT_EQ(look->headBob.MainCamera.get(), camera);
  EXPECT_NE(camera->GetComponent<engine::Camera>(), nullptr);
  EXPECT_NE(camera->GetComponent<engine::AudioListener>(), nullptr);
  EXPECT_EQ(camera->gameObject()->tag(), "MainCamera");

  // Three sources of their own: jump and landing, footsteps, weapon; none plays by itself.
  std::vector<engine::AudioSource*> sources = {rig->GetComponent<engine::AudioSource>(),
                                               head->GetComponent<engine::AudioSource>(),
                                               holder->GetComponent<engine::AudioSource>()};
  for (engine::AudioSource* source : sources) {
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->playOnAwake());
  }
  // The three sources found above sit on three different objects, so a total of exactly three
  // proves that no other part carries one.
  EXPECT_EQ(rig->GetComponentsInChildren<engine::AudioSource>(true).size(), 3u);
  // The player's own colliders never block its shots or its headroom.
  for (engine::Transform* part : {rig->transform(), head, camera, holder})
    EXPECT_EQ(part->gameObject()->layer(), engine::Layers::kPlayer) << part->gameObject()->name();
}

// Follows references that a copy could leave pointing at the template: the look's head and camera,
// the walker's body and jump source, and the receiver's hit points.
TEST_F(FirstPersonRigTest, ACloneIsWiredToItsOwnParts) {
  Floor();
  GameObject* player = Player();
  auto* look = player->GetComponentInChildren<FirstPersonCameraLook>();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->PlayerHead.get(), FirstPersonRig::Head(*player));
  EXPECT_EQ(look->headBob.MainCamera.get(), FirstPersonRig::Camera(*player));
  EXPECT_EQ(walker->controller.get(), body);
  EXPECT_EQ(walker->JumpLandSource.get(), player->GetComponent<engine::AudioSource>());
  // The template has a "MainCamera" and a listener too, so these global lookups must settle on the
  // clone's.
  EXPECT_EQ(engine::Camera::main(), FirstPersonRig::Camera(*player)->GetComponent<engine::Camera>());
  EXPECT_EQ(engine::AudioListener::Current(), FirstPersonRig::Camera(*player)->GetComponent<engine::AudioListener>());

  // The receiver feeds the clone's hit points, not the template's.
  auto* hitPoints = player->GetComponent<CharacterHitPoints>();
  auto* receiver = player->GetComponent<Damageable>();
  EXPECT_EQ(receiver->HitPoints.get(), hitPoints);
  // 100 - 30 leaves 70 on the clone, while the template must still read 100. Shared hit points
  // would show 70 on both.
  receiver->ApplyDamage(30.f, false, "");
  EXPECT_EQ(hitPoints->HP.Health, 70);
  EXPECT_EQ(Template()->GetComponent<CharacterHitPoints>()->HP.Health, 100);

  // The accessors of the local player find it.
  ASSERT_NE(LocalPlayer::Instanse(), nullptr);
  EXPECT_EQ(LocalPlayer::Instanse()->HitPoints(), hitPoints);
  EXPECT_EQ(LocalPlayer::Instanse()->CharacterController(), body);
  EXPECT_EQ(LocalPlayer::Instanse()->EffectsController(), player->GetComponent<UnitEffectsController>());
  ASSERT_NE(ImpactsPerFirstPersone::Instanse(), nullptr);
  // The second hit arrives through the static accessor and must land on the same hit points: 70 -
  // 20 = 50.
  ImpactsPerFirstPersone::Instanse()->SetDamage(DamageImpact{20.f});
  EXPECT_EQ(hitPoints->HP.Health, 50);
}

TEST_F(FirstPersonRigTest, APlacedPlayerWalksAndLooks) {
  Floor();
  GameObject* player = Player({3.f, 0.f, -2.f});
  // Expected before Run() is called: a placed player already stands on the floor and needs no time
  // to settle.
  EXPECT_TRUE(walker->IsGrounded());
  Vector3 start = Feet();
  // An axis keeps its value until it is set again, so one call holds both the walk and the look
  // for the whole run.
  keys().SetAxis(InputAxis::Vertical, 1.f);
  keys().SetAxis(InputAxis::MouseY, 0.2f);
  Run(1.f);
  // Measured from the recorded start, because the player is placed at z = -2 and not at the
  // origin.
  EXPECT_GT(Feet().z - start.z, 5.f);
  EXPECT_GT(player->GetComponentInChildren<FirstPersonCameraLook>()->RotationY(), 30.f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(FirstPersonRigTest, AWeaponUnderTheHolderFindsTheWalkerAndTheLookWhenItWakes) {
  Floor();
  // Added to the template: every placed player carries it.
  GameObject* inTemplate =
      GameObject::Create("Pistol", FirstPersonRig::WeaponHolder(*const_cast<GameObject*>(Template())));
  // The probe has to be on the template before Player() copies it; a later addition would not
  // reach this player.
  inTemplate->AddComponent<WeaponProbe>();
  GameObject* player = Player();
  auto* weapon = player->GetComponentInChildren<WeaponProbe>();
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->transform()->parent(), FirstPersonRig::WeaponHolder(*player));
  // The copied probe must hold the clone's walker and look, which shows that it did its lookup in
  // the clone and did not keep pointers from the template.
  EXPECT_EQ(weapon->walker, walker);
  EXPECT_EQ(weapon->look, look);

  // Added to a placed player.
  GameObject* rifle = GameObject::Create("Rifle", FirstPersonRig::WeaponHolder(*player));
  // The object is created under the holder first and gets the probe second. No frame runs before
  // the checks, so the lookup has to happen within AddComponent.
  auto* second = rifle->AddComponent<WeaponProbe>();
  EXPECT_EQ(second->walker, walker);
  EXPECT_EQ(second->look, look);
}

TEST_F(FirstPersonRigTest, PartsOfAnObjectThatIsNoRigAreNull) {
  GameObject* other = GameObject::Create("Crate");
  GameObject::Create("Head", other->transform());
  // A child called "Head" is enough for Head() to return it, so a non-null head does not prove
  // that the object is a rig. The deeper parts are missing here, and their lookups must give null
  // instead of failing.
  EXPECT_NE(FirstPersonRig::Head(*other), nullptr);
  EXPECT_EQ(FirstPersonRig::Camera(*other), nullptr);
  EXPECT_EQ(FirstPersonRig::WeaponHolder(*other), nullptr);
}

}  // namespace
