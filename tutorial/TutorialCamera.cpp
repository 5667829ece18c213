/*
 * Flies the tutorial camera between named points and switches between it and the scene's other
 * cameras. GoTo starts tweens for two positions, the camera's and the look target's; on a timed
 * flight the rotation comes from Update, which keeps turning the camera towards the target
 * wherever it is. Awake places the camera at the default point, then Start switches it on or off
 * by the saved "TutorialCompleted" key. The recorded camera list connects enabling with disabling.
 */
#include "tutorial/TutorialCamera.h"

#include <algorithm>

#include "foundations/AppUtilities.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "seams/PlayerDataController.h"

namespace Tutorial {

namespace {

// The rotation that faces from `from` towards `to` with the world's up; `current` when the two
// points coincide (there is no direction to face).
engine::Quaternion Facing(const engine::Vector3& from, const engine::Vector3& to, const engine::Quaternion& current) {
  engine::Vector3 direction = to - from;
  // Normalizing a vector of zero length would give an invalid rotation.
  if (glm::length(direction) < 1e-6f) return current;
  // quatLookAtLH looks along +z, as our forward is.
  return glm::quatLookAtLH(glm::normalize(direction), engine::math::Up());
}

}  // namespace

void TutorialCameraController::Awake() {
  instance = this;
  // A time of 0 places the camera at once, without a tween.
  GoTo(defaultPointName, 0.f, engine::EaseType::linear);
}

void TutorialCameraController::Start() {
  if (PlayerDataController::Instanse()->TutorialMainState.Value().Contains("TutorialCompleted")) {
    DisableTutorialCamera();
  } else {
    EnableTutorialCamera();
  }
}

void TutorialCameraController::OnDestroy() {
  // A newer controller may have taken over `instance`; destroying the older one must not clear it.
  if (instance == this) instance = nullptr;
}

void TutorialCameraController::EnableTutorialCamera() {
  engine::Camera* own = tutorialCamera.get();
  // Without this return a second call would record the other cameras as off, and disabling would
  // then leave them off.
  if (own == nullptr || own->enabled()) return;
  // The flags are all recorded before the first camera is switched off.
  for (engine::Camera* camera : AppUtilities::FindObjectsOfTypeAll<engine::Camera>()) {
    if (camera == own) continue;
    _sceneCameraList.emplace_back(camera, camera->enabled());
  }
  for (const CameraState& state : _sceneCameraList) {
    if (state.camera) state.camera->SetEnabled(false);
  }
  own->SetEnabled(true);
}

void TutorialCameraController::DisableTutorialCamera() {
  // In recording order: the latest recording of a camera recorded more than once wins.
  for (const CameraState& state : _sceneCameraList) {
    if (state.camera) state.camera->SetEnabled(state.enabled);
  }
  if (tutorialCamera) tutorialCamera->SetEnabled(false);
}

void TutorialCameraController::GoTo(const std::string& pointName, float moveTime, engine::EaseType easing) {
  auto found = std::find_if(points.begin(), points.end(), [&](const engine::Ref<TutorialCameraPoint>& point) {
    return point && point->gameObject()->name() == pointName;
  });
  // This comes before the cancels, so an unknown name does not stop a flight already under way.
  if (found == points.end()) return;
  TutorialCameraPoint* point = found->get();
  engine::Camera* camera = tutorialCamera.get();
  engine::Transform* look = cameraLookTarget.get();
  if (camera == nullptr || look == nullptr) {
    engine::Debug::LogWarning("The tutorial camera or its look target is missing: the camera stays where it is");
    return;
  }
  engine::GameObject* cameraObject = camera->gameObject();
  // Earlier flights of both objects end here, or two tweens would move the same object.
  engine::Tweens::Cancel(cameraObject);
  engine::Tweens::Cancel(look->gameObject());

  std::vector<engine::Vector3> path;
  for (const engine::Ref<engine::GameObject>& stop : point->targetPositionPath) {
    // Empty entries are dropped, so the count tested below is of the stops that remain: four
    // objects with one missing make a straight flight, not a curve.
    if (stop) path.push_back(stop->transform()->position());
  }
  engine::GameObject* targetLook = point->targetLook.get();

  if (moveTime <= 0.f) {
    if (path.empty()) {
      engine::Debug::LogWarning(
          engine::Format("The tutorial camera point {0} has no path: the camera stays where it is", pointName));
    } else {
      camera->transform()->SetPosition(path.back());
    }
    if (targetLook != nullptr) {
      look->SetPosition(targetLook->transform()->position());
      // The position is set first because the rotation is worked out from it. It is applied in
      // full here rather than eased in by Update.
      camera->transform()->SetRotation(
          Facing(camera->transform()->position(), look->position(), camera->transform()->rotation()));
    }
    return;
  }

  // Only exactly four stops make a curve. With any other number the camera flies straight to the
  // last stop and the ones before it are not visited.
  if (path.size() == 4) {
    // The second object is the control next to the end, the third the one next to the start.
    engine::Tweens::MoveBezier(cameraObject, {path[0], path[2], path[1], path[3]}, moveTime).SetEase(easing);
  } else if (!path.empty()) {
    engine::Tweens::Move(cameraObject, path.back(), moveTime).SetEase(easing);
  }
  // The view settles on the new target in the first half of the flight.
  if (targetLook != nullptr) {
    // On a flight of 2 seconds the target arrives after 1.
    engine::Tweens::Move(look->gameObject(), targetLook->transform()->position(), moveTime * 0.5f).SetEase(easing);
  }
}

void TutorialCameraController::Update() {
  engine::Camera* camera = tutorialCamera.get();
  engine::Transform* look = cameraLookTarget.get();
  if (camera == nullptr || look == nullptr) return;
  engine::Transform* view = camera->transform();
  engine::Quaternion wanted = Facing(view->position(), look->position(), view->rotation());
  // The share of the remaining turn made in this frame: speed 5 and a frame of 0.02 s give 0.1.
  // The clamp keeps a long frame, from 0.2 s at that speed, from turning past the target.
  float factor = std::clamp(rotateSpeed * engine::Time::deltaTime(), 0.f, 1.f);
  view->SetRotation(glm::slerp(view->rotation(), wanted, factor));
}

}  // namespace Tutorial
