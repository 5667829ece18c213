#pragma once
// The tutorial camera: a camera of the tutorial scene's own that flies between named camera
// points and keeps turning smoothly towards a look target gliding with it. While it is on, the
// scene's other cameras are off; it stays off for a player whose main tutorial is completed.
//
//   TutorialCameraController::instance->GoTo("Gate", 2.f, engine::EaseType::easeInOutSine);

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/tween/Easing.h"

namespace Tutorial {

// A camera point; its object's name is the point's name.
class TutorialCameraPoint : public engine::Component {
 public:
  // The way the camera travels; the last object is where it ends. Four objects make one curve:
  // start, the control next to the end, the control next to the start, end.
  std::vector<engine::Ref<engine::GameObject>> targetPositionPath;
  // What the camera looks at there.
  engine::Ref<engine::GameObject> targetLook;
};

class TutorialCameraController : public engine::Component {
 public:
  // A scene camera with the enabled flag it had when the tutorial camera took over.
  struct CameraState {
    CameraState(engine::Camera* c, bool e) : camera(c), enabled(e) {}
    engine::Ref<engine::Camera> camera;
    bool enabled;
  };

  // The controller that woke last.
  static inline TutorialCameraController* instance = nullptr;

  engine::Ref<engine::Camera> tutorialCamera;
  engine::Ref<engine::Transform> cameraLookTarget;
  std::vector<engine::Ref<TutorialCameraPoint>> points;
  std::string defaultPointName;
  float rotateSpeed = 5.f;

  // Turns the scene's other cameras off (recording their flags) and the tutorial camera on; a
  // second call while it is on does nothing.
  void EnableTutorialCamera();
  // Gives the recorded cameras their flags back and turns the tutorial camera off.
  void DisableTutorialCamera();
  // Sends the camera to the point named `pointName` over `moveTime` seconds of game time (at once
  // for 0 or less); the look target gets there in the first half of the flight. An unknown
  // name leaves the camera where it is.
  void GoTo(const std::string& pointName, float moveTime, engine::EaseType easing);

  const std::vector<CameraState>& sceneCameras() const { return _sceneCameraList; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::vector<CameraState> _sceneCameraList;
};

}  // namespace Tutorial
