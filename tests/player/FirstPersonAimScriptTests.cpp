/*
 * Steps a weapon model between its hip and sight positions and checks the gun camera's field of
 * view, the aim sound and the sway that follows the look input. Scripted keys and mouse axes go in
 * through the player's input controller on the rig, and the aim script on the model beneath it
 * acts on them frame by frame. Input stays set until a test changes it, so a held zoom key keeps
 * working through later steps.
 */
#include <memory>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "player/FirstPersonAimScript.h"
#include "player/PlayerInputController.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::Vector3;

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance, const char* when) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << when;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << when;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << when;
}

// A rig with keyboard and mouse input and one weapon model with its camera and aim sound.
class AimScriptTest : public testsupport::EngineTest {
 protected:
  AimScriptTest() {
    GameObject* rig = GameObject::Create("Rig");
    input = rig->AddComponent<PlayerInputController>();
    input->UseMobileInput = false;
    GameObject* model = GameObject::Create("Weapon", rig->transform());
    aim = model->AddComponent<FirstPersonAimScript>();
    aim->defaultPosition = Vector3(0.2f, -0.2f, 0.3f);
    aim->zoomPosition = Vector3(0.f, -0.1f, 0.25f);
    // The model starts at the hip, so the first blend has a known starting point.
    model->transform()->SetLocalPosition(aim->defaultPosition);
    camera = GameObject::Create("GunCamera", rig->transform())->AddComponent<engine::Camera>();
    aim->gunCamera = camera;
    sound = model->AddComponent<engine::AudioSource>();
    sound->SetClip(&clip);
    aim->aimSound = sound;
    Step();
  }

  // Sets the held state of the key, not a single press, so the zoom lasts until it is turned off.
  void Zoom(bool on) { Input::Scripted().SetKey(KeyCode::V, on); }
  Vector3 Position() const { return aim->transform()->localPosition(); }

  engine::AudioClip clip{"Aim", 10.f};
  PlayerInputController* input = nullptr;
  FirstPersonAimScript* aim = nullptr;
  engine::Camera* camera = nullptr;
  engine::AudioSource* sound = nullptr;
};

TEST_F(AimScriptTest, ZoomingMovesToTheSightOnceWithTheSoundAndReleasingGoesBackToTheHip) {
  Zoom(true);
  Step();
  EXPECT_TRUE(sound->isPlaying()) << "the aim sound plays as the zoom starts";
  // Stopped by hand, so that a second start during the next 60 frames would show up as a playing
  // sound.
  sound->Stop();
  StepFrames(60);
  EXPECT_FALSE(sound->isPlaying()) << "once per zoom-in";
  ExpectNear(Position(), aim->zoomPosition, 1e-3f, "at the sight");
  EXPECT_NEAR(camera->fieldOfView(), 30.f, 0.01f);

  Zoom(false);
  StepFrames(60);
  ExpectNear(Position(), aim->defaultPosition, 1e-3f, "back at the hip");
  EXPECT_NEAR(camera->fieldOfView(), 60.f, 0.01f);
  EXPECT_FALSE(sound->isPlaying());

  Zoom(true);
  Step();
  EXPECT_TRUE(sound->isPlaying()) << "zooming in again plays the sound again";
}

TEST_F(AimScriptTest, TheMoveToTheSightIsABlendOfItsFrameTime) {
  Zoom(true);
  const Vector3 from = Position();
  Step(0.02f);
  // 15 × 0.02 of the way.
  ExpectNear(Position(), from + (aim->zoomPosition - from) * 0.3f, 1e-4f, "one frame");
  // The camera uses the same share of the way as the position: 60 - 30 × 0.3 = 51 degrees.
  EXPECT_NEAR(camera->fieldOfView(), 60.f + (30.f - 60.f) * 0.3f, 1e-3f);
  // 15 × 1 would be fifteen times the way; the share is capped at 1, so the weapon ends exactly at
  // the sight.
  Step(1.f);
  ExpectNear(Position(), aim->zoomPosition, 1e-5f, "a long frame goes all the way, not past it");
}

TEST_F(AimScriptTest, AMeleeWeaponNeverGoesToTheSight) {
  aim->isMelee = true;
  Zoom(true);
  StepFrames(30);
  ExpectNear(Position(), aim->defaultPosition, 1e-4f, "at the hip");
  EXPECT_NEAR(camera->fieldOfView(), 60.f, 1e-3f);
  EXPECT_FALSE(sound->isPlaying());
}

TEST_F(AimScriptTest, TheWeaponSwaysTowardTheLookInput) {
  // Mouse axes times the sensitivity of 50: 4 degrees to the right, 2 up.
  Input::Scripted().SetAxis(engine::InputAxis::MouseX, 0.08f);
  Input::Scripted().SetAxis(engine::InputAxis::MouseY, 0.04f);
  // The sway is gradual, so it gets many frames to settle before the rotation is compared.
  StepFrames(300);
  EXPECT_NEAR(aim->lookAt.x, 4.f, 1e-2f);
  EXPECT_NEAR(aim->lookAt.y, 2.f, 1e-2f);
  const Vector3 turned = aim->transform()->localRotation() * engine::math::Forward();
  // A look upwards is a negative angle about x, hence -2 for an input of +2. Comparing forward
  // vectors avoids the different Euler angles that one rotation can have.
  const Vector3 aimed = engine::math::Euler(-2.f, 4.f, 0.f) * engine::math::Forward();
  ExpectNear(turned, aimed, 1e-3f, "turned to the aimed rotation");
  EXPECT_GT(turned.x, 0.f) << "right";
  EXPECT_GT(turned.y, 0.f) << "up";
}

TEST_F(AimScriptTest, NothingMovesWhileControlIsLocked) {
  auto* window = GameObject::Create("Window");
  // The lock belongs to the window object, which matters at the end of the test.
  input->DisableControl(window);
  Zoom(true);
  Input::Scripted().SetAxis(engine::InputAxis::MouseX, 0.2f);
  StepFrames(30);
  ExpectNear(Position(), aim->defaultPosition, 1e-6f, "at the hip");
  EXPECT_FALSE(sound->isPlaying());
  // The mouse axis is not even taken into the aim while the lock holds.
  EXPECT_FLOAT_EQ(aim->lookAt.x, 0.f);

  // The window goes without giving the control back. The zoom key is still held, so the weapon
  // moves to the sight as soon as the lock is gone.
  engine::Destroy(window);
  StepFrames(30);
  ExpectNear(Position(), aim->zoomPosition, 1e-2f, "a destroyed lock owner frees the control");
}

}  // namespace
