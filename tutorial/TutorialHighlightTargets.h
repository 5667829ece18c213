#pragma once
// The markers by which tutorial steps find what they point at: UI elements (CanvasObject),
// 3D objects (MeshObject) and objects that actions show and hide (TutorialObject). A marker
// is in its registry while it is enabled, in the order markers were enabled; a name id may
// occur more than once and lookups take the first. Beside them, the scene components that
// switch objects with the tutorial's state.
//
//   object->AddComponent<tutorial::CanvasObject>()->nameId = "PlayButton";
//   selector->objectNameId = "PlayButton";  // a CanvasObjectSelector on a step

#include <array>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "tutorial/TutorialStepParts.h"

namespace engine {
class Button;
class RectTransform;
class Transform;
}  // namespace engine
class MissionView;

namespace tutorial {

// The first entry of `all` whose nameId is `nameId`, or null.
template <class Marker>
Marker* FindMarker(const std::vector<Marker*>& all, const std::string& nameId) {
  for (Marker* marker : all) {
    if (marker->nameId == nameId) return marker;
  }
  return nullptr;
}

// A registry of enabled components: one joins when enabled and leaves when disabled.
template <class Marker>
void Join(std::vector<Marker*>& list, Marker* marker) {
  list.push_back(marker);
}
template <class Marker>
void Leave(std::vector<Marker*>& list, Marker* marker) {
  std::erase(list, marker);
}

class CanvasObject : public engine::Component {
 public:
  std::string nameId;
  static const std::vector<CanvasObject*>& all() { return List(); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<CanvasObject*>& List();
};

class MeshObject : public engine::Component {
 public:
  std::string nameId;
  bool includeDisabled = false;  // disabled renderers count too
  float w = 1920.f;              // the reference frame of the screen box
  float h = 1080.f;

  static const std::vector<MeshObject*>& all() { return List(); }

  // The object's box on screen in the reference frame (origin at the screen's centre, y up):
  // (left, top), (left, bottom), (right, top), (right, bottom); four (0, 0) points when a
  // counted renderer is behind the main camera, or without a camera or a renderer.
  std::array<engine::Vector2, 4> GetBounds() const;
  static float ClampBound(float value, float lim);

  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<MeshObject*>& List();
};

class CanvasObjectSelector : public AbstractSelector {
 public:
  engine::RectTransform* GetObject() override;
  std::string MissingTarget() const override;
};

class MeshObjectSelector : public AbstractSelector {
 public:
  // The rect fitted around the object's screen box, on a canvas of the marker's frame.
  engine::Ref<engine::RectTransform> projectionRect;
  engine::RectTransform* GetObject() override;
  std::string MissingTarget() const override;
  // Gives `rect` 1.5 times the box's size, centred on it.
  static void FitProjection(engine::RectTransform& rect, const std::array<engine::Vector2, 4>& box);
};

// Names its marker at run time.
class AbstractCanvasObjectNameIdSetter : public engine::Component {
 public:
  engine::Ref<CanvasObject> canvasObject;
  void SetNameId(const std::string& nameId);
};

// Names a mission card's marker after the mission's scene.
class MissionNameSetter : public AbstractCanvasObjectNameIdSetter {
 public:
  engine::Ref<MissionView> missionView;
  void Start() override;
};

class TutorialObject : public engine::Component {
 public:
  std::string nameId;
  engine::Ref<engine::GameObject> targetObject;
  bool hideByDefault = false;

  static const std::vector<TutorialObject*>& all() { return List(); }
  void Show();
  void Hide();
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<TutorialObject*>& List();
};

// Switches its own object off when enabled while a tutorial runner is enabled.
class TutorialObjectDisabler : public engine::Component {
 public:
  void OnEnable() override;
};

// Switches its own object off when enabled while the main key `checkStepId` is not saved.
class TutorialObjectDisablerByStep : public engine::Component {
 public:
  std::string checkStepId;
  void OnEnable() override;
};

// Shows the tutorial objects and hides the basic ones while the state holds, and the reverse.
class TutorialObjectSwitchState : public AbstractState {
 public:
  std::vector<engine::Ref<engine::GameObject>> tutorialObjects;
  std::vector<engine::Ref<engine::GameObject>> basicObjects;
  void Start() override;

 protected:
  void DoCheck(bool state) override;

 private:
  bool _curState = false;
};

// Switches every descendant of its object with the state.
class TutorialTransformChildrenState : public AbstractState {
 public:
  void Start() override;

 protected:
  void DoCheck(bool state) override { Apply(state); }

 private:
  void Apply(bool state);
  std::vector<engine::Ref<engine::Transform>> _children;
  bool _curState = true;
};

// Makes the button on its object usable only while the state holds.
class TutorialButtonState : public AbstractState {
 public:
  void Awake() override;
  void OnEnable() override;

 protected:
  void DoCheck(bool state) override;

 private:
  engine::Ref<engine::Button> _button;
};

}  // namespace tutorial
