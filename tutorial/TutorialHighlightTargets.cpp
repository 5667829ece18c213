/*
 * Finds the objects that tutorial steps point at and switches scene objects with the tutorial's
 * state. Markers enter a static list when enabled and leave it when disabled; the selectors search
 * these lists by name id and return a rect to highlight. For a 3D object that rect is a separate
 * one, fitted around the object's projection on the screen. The state components react to DoCheck
 * and remember the last state where repeated switching is to be avoided.
 */
#include "tutorial/TutorialHighlightTargets.h"

#include <algorithm>
#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderMesh.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "seams/PlayerDataController.h"
#include "seams/TutorialManager.h"
#include "ui/MissionView.h"

namespace tutorial {

namespace {

// The world box of what a renderer draws: its mesh's vertices in world space, or its object's
// position when it has no mesh.
struct WorldBox {
  engine::Vector3 center{0.f};
  engine::Vector3 extents{0.f};
};

WorldBox WorldBoxOf(const engine::Renderer& renderer) {
  const engine::Transform& transform = *renderer.transform();
  const auto* filter = renderer.GetComponent<engine::MeshFilter>();
  const engine::RenderMesh* mesh = filter != nullptr ? filter->sharedMesh() : nullptr;
  // With zero extents the eight corners later fall on one point, so the object still counts by its
  // position.
  if (mesh == nullptr || mesh->vertices().empty()) return {transform.position(), engine::Vector3(0.f)};
  // The limits start inverted so that the first vertex replaces both. The upper one starts at
  // minus max because the float `min()` is the smallest positive value, not the lowest.
  engine::Vector3 lo(std::numeric_limits<float>::max());
  engine::Vector3 hi(-std::numeric_limits<float>::max());
  for (const engine::Vector3& vertex : mesh->vertices()) {
    const engine::Vector3 world = transform.TransformPoint(vertex);
    lo = glm::min(lo, world);
    hi = glm::max(hi, world);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace

std::vector<CanvasObject*>& CanvasObject::List() {
  // Created on the first call. The list holds plain pointers, so a marker has to leave it before
  // it is destroyed.
  static std::vector<CanvasObject*> list;
  return list;
}
void CanvasObject::OnEnable() { Join(List(), this); }
void CanvasObject::OnDisable() { Leave(List(), this); }

std::vector<MeshObject*>& MeshObject::List() {
  static std::vector<MeshObject*> list;
  return list;
}
void MeshObject::OnEnable() { Join(List(), this); }
void MeshObject::OnDisable() { Leave(List(), this); }

// `lim` must not be negative: std::clamp needs its lower bound to be no greater than the upper
// one. GetBounds therefore needs a `w` and `h` of 0 or more.
float MeshObject::ClampBound(float value, float lim) { return std::clamp(value, -lim, lim); }

std::array<engine::Vector2, 4> MeshObject::GetBounds() const {
  std::array<engine::Vector2, 4> box{};
  const engine::Camera* camera = engine::Camera::main();
  if (camera == nullptr) return box;
  engine::Vector3 lo(std::numeric_limits<float>::max());
  engine::Vector3 hi(-std::numeric_limits<float>::max());
  bool visible = true;
  bool counted = false;
  for (engine::Renderer* renderer : gameObject()->GetComponentsInChildren<engine::Renderer>()) {
    if (!renderer->enabled() && !includeDisabled) continue;
    const WorldBox world = WorldBoxOf(*renderer);
    // The test uses the centre of the box, and `visible` is not set back: one such renderer
    // empties the whole result, whatever the others add.
    if (camera->WorldToScreenPoint(world.center).z < 0.f) {
      visible = false;
      continue;
    }
    for (int corner = 0; corner < 8; ++corner) {
      // Bits 0, 1 and 2 of the index choose the side on x, y and z: corner 5 is (+1, -1, +1).
      const engine::Vector3 sign((corner & 1) ? 1.f : -1.f, (corner & 2) ? 1.f : -1.f, (corner & 4) ? 1.f : -1.f);
      const engine::Vector3 viewport = camera->WorldToViewportPoint(world.center + sign * world.extents);
      lo = glm::min(lo, viewport);
      hi = glm::max(hi, viewport);
    }
    counted = true;
  }
  // No renderer that counts: no box to show rather than one of the start values.
  if (!visible || !counted) return box;
  // Subtracting 0.5 moves the origin to the centre of the screen. With `w` 1920, a viewport x of
  // 0.25 gives -480, while 0 gives -960 and is clamped to about -914, which keeps the box a little
  // inside the frame.
  const float left = ClampBound(w * (lo.x - 0.5f), w / 2.1f);
  const float right = ClampBound(w * (hi.x - 0.5f), w / 2.1f);
  const float bottom = ClampBound(h * (lo.y - 0.5f), h / 2.1f);
  const float top = ClampBound(h * (hi.y - 0.5f), h / 2.1f);
  return {engine::Vector2(left, top), engine::Vector2(left, bottom), engine::Vector2(right, top),
          engine::Vector2(right, bottom)};
}

engine::RectTransform* CanvasObjectSelector::GetObject() {
  CanvasObject* marker = FindMarker(CanvasObject::all(), objectNameId);
  return marker != nullptr ? marker->GetComponent<engine::RectTransform>() : nullptr;
}

// Looks only for the marker: one without a RectTransform is not reported here, though GetObject
// has no rect to return for it.
std::string CanvasObjectSelector::MissingTarget() const {
  return FindMarker(CanvasObject::all(), objectNameId) == nullptr ? objectNameId : std::string();
}

// Returns the projection rect, not something on the marked object. The fit is made anew on each
// call, so following a moving object takes repeated calls. When GetBounds has no box to give, the
// rect shrinks to zero size at its anchor.
engine::RectTransform* MeshObjectSelector::GetObject() {
  MeshObject* marker = FindMarker(MeshObject::all(), objectNameId);
  if (marker == nullptr) return nullptr;
  if (projectionRect) FitProjection(*projectionRect, marker->GetBounds());
  return projectionRect.get();
}

std::string MeshObjectSelector::MissingTarget() const {
  return FindMarker(MeshObject::all(), objectNameId) == nullptr ? objectNameId : std::string();
}

void MeshObjectSelector::FitProjection(engine::RectTransform& rect, const std::array<engine::Vector2, 4>& box) {
  const float left = box[0].x;
  const float top = box[0].y;
  const float bottom = box[1].y;
  const float right = box[2].x;
  // A box from -480 to -80 is 400 wide: the rect becomes 600 wide, centred on -280, which leaves
  // 100 free on each side.
  rect.SetSizeDelta(engine::Vector2((right - left) * 1.5f, (top - bottom) * 1.5f));
  rect.SetAnchoredPosition(engine::Vector2((left + right) / 2.f, (top + bottom) / 2.f));
}

void AbstractCanvasObjectNameIdSetter::SetNameId(const std::string& nameId) {
  if (canvasObject) canvasObject->nameId = nameId;
}

void MissionNameSetter::Start() {
  // The name may be set after the marker has joined its list, since FindMarker compares names at
  // the time of the lookup.
  if (missionView) SetNameId(missionView->Mission.Scene);
}

std::vector<TutorialObject*>& TutorialObject::List() {
  static std::vector<TutorialObject*> list;
  return list;
}
void TutorialObject::Show() {
  if (targetObject) targetObject->SetActive(true);
}
void TutorialObject::Hide() {
  if (targetObject) targetObject->SetActive(false);
}
void TutorialObject::OnEnable() {
  Join(List(), this);
  // Applied on each enabling, so it overrides what an earlier Show or Hide left behind.
  if (targetObject) targetObject->SetActive(!hideByDefault);
}
void TutorialObject::OnDisable() { Leave(List(), this); }

void TutorialObjectDisabler::OnEnable() {
  // Checked at enabling only: a runner that becomes active later does not switch this object off.
  if (Tutorial::TutorialManager::active) gameObject()->SetActive(false);
}

void TutorialObjectDisablerByStep::OnEnable() {
  // Also read only at enabling, so saving the key later does not by itself bring the object back.
  if (!PlayerDataController::Instanse()->TutorialMainState.Value().Contains(checkStepId)) {
    gameObject()->SetActive(false);
  }
}

// `_curState` starts as false, so this first call gets past the check for an unchanged state and
// really sets both lists.
void TutorialObjectSwitchState::Start() { DoCheck(true); }

void TutorialObjectSwitchState::DoCheck(bool state) {
  if (state == _curState) return;
  for (const auto& object : tutorialObjects) {
    if (object) object->SetActive(state);
  }
  // The two lists are set to opposite states in the same call, so they change over together.
  for (const auto& object : basicObjects) {
    if (object) object->SetActive(!state);
  }
  _curState = state;
}

void TutorialTransformChildrenState::Start() {
  // The list is filled before the descendants are switched off, and Apply works from it to switch
  // them on again.
  _children.clear();
  for (engine::Transform* child : gameObject()->GetComponentsInChildren<engine::Transform>())
    _children.emplace_back(child);
  // `_curState` starts as true, so this call is not skipped as a repetition.
  Apply(false);
}

void TutorialTransformChildrenState::Apply(bool state) {
  if (state == _curState) return;
  for (const auto& child : _children) {
    // The search also returns this object's own transform. It is left out because switching its
    // object off would disable this component too.
    if (child && child.get() != transform()) child->gameObject()->SetActive(state);
  }
  _curState = state;
}

void TutorialButtonState::Awake() { _button = engine::Ref<engine::Button>(GetComponent<engine::Button>()); }

void TutorialButtonState::OnEnable() {
  // The button is locked at each enabling and stays so until DoCheck brings a true state. Awake
  // has fetched it by then.
  if (_button) _button->SetInteractable(false);
}

void TutorialButtonState::DoCheck(bool state) {
  if (_button) _button->SetInteractable(state);
}

}  // namespace tutorial
