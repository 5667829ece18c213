#pragma once
// The tutorial window's shade and the hole in it over the highlighted element. The hole is fitted
// to the element (anchors, offsets, position, size, the scale of the layout's scale fitters) and
// takes its sprite and corner marks from the entry for its shape. Which parts of the screen take
// touches is switched by the touch area: the shade's raycast filter lets touches inside the hole
// through to the element.
//
//   mask->SetMask(button, UIMaskSystem::MaskType::Circle);
//   mask->Activate();
//   mask->SetTouchArea(ScreenTouchArea::TargetObject);

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/RaycastFilter.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Graphic;
class RectTransform;
class Sprite;
}  // namespace engine

namespace tutorial {

// Puts a rect's pivot at a world point through its anchored position, so that the layout keeps
// it there (a rect's local place is always derived from its anchored position).
void MoveRectTo(engine::RectTransform& rect, const engine::Vector3& world);

// Which parts of the screen take touches while a step is shown.
enum class ScreenTouchArea { None = 0, TargetObject = 1, All = 2 };

class UIMaskSystem : public engine::Component {
 public:
  // The shape of the highlight hole.
  enum class MaskType { Quad = 0, Circle = 1 };
  struct MaskItem {
    MaskType type = MaskType::Quad;
    engine::Ref<engine::Sprite> sprite;
    bool showTargetCorners = false;
  };

  engine::Ref<engine::RectTransform> mask;  // the hole, with its image
  engine::Ref<engine::CanvasGroup> tint;    // the shade, with its graphic
  engine::Ref<engine::RectTransform> screenBlocker;
  engine::Ref<engine::GameObject> targetCornersRoot;
  std::vector<MaskItem> masks;  // one entry per shape

  // Fits the hole to `element`; null: no hole, and the shade alone.
  void SetMask(engine::RectTransform* element, MaskType type);
  void Activate();
  void Deactivate();
  void SetTouchArea(ScreenTouchArea area);
  void ShowCorners(bool show);
  void BlockScreen();
  void UnblockScreen();
  void SetFocus(engine::RectTransform* element, MaskType type, bool shade);
  void SetShade(bool shade) { _shade = shade; }
  void ResetFocus();

  bool shade() const { return _shade; }
  float targetAlpha() const { return _targetAlpha; }

  void Awake() override;
  void Update() override;

 private:
  const MaskItem* FindItem(MaskType type) const;
  engine::Graphic* HoleGraphic() const;
  engine::Graphic* ShadeGraphic() const;

  engine::Ref<engine::RectTransform> _rectTransform;
  float _targetAlpha = 0.f;
  bool _shade = true;
};

// On the shade: a ray hits it only outside the hole.
class CustomRaycastMask : public engine::Component, public engine::ICanvasRaycastFilter {
 public:
  engine::Ref<engine::RectTransform> maskRect;

  bool IsRaycastLocationValid(const engine::Vector2& screenPoint) const override;
};

}  // namespace tutorial
