#pragma once
// Components that fit a template's layout to the screen every frame, from the screen's size in
// pixels (Canvas::screenSize):
//   CanvasSizeController  widens a canvas scaler's reference resolution on screens wider than the
//                         design's 16:9 and matches the height there, the width on narrower ones
//   UIRectScaleFitter     one local scale at or above a threshold aspect ratio, another below it
//   ImageFill             sizes a rectangle by a fill fraction of a full extent
//   SyncRectWithTarget    copies another rectangle's placement after the frame's regular work

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

class CanvasSizeController : public engine::Component {
 public:
  void OnEnable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(_canvasScaler); }

  engine::Vector2 _defaultReferenceResolution{1920.f, 1080.f};
  // The scaler on the same object when not set.
  engine::Ref<engine::CanvasScaler> _canvasScaler;

  bool matchWidth() const { return _matchWidth; }
  float relation() const { return _relation; }

 private:
  void Fit();

  float _screenWidth = 0.f;
  float _screenHeight = 0.f;
  float _aspectRatio = 0.f;
  float _defaultAspectRatio = 1.7777778f;
  float _relation = 0.f;
  bool _matchWidth = false;
  float _x = 0.f;
  float _y = 0.f;
  bool _warned = false;
};

class UIRectScaleFitter : public engine::Component {
 public:
  engine::Vector3 standardSize{1.f};
  engine::Vector3 scaleSize{1.f};

  void OnEnable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(_rectTransform); }

 private:
  void Fit();

  engine::Ref<engine::RectTransform> _rectTransform;
  float _screenWidth = 0.f;
  float _screenHeight = 0.f;
  float _aspectRatio = 0.f;
  float _defaultAspectRatio = 1.4f;
  float _relation = 0.f;
};

class ImageFill : public engine::Component {
 public:
  float fillAmount = 1.f;
  engine::Vector2 maxSize{0.f};
  engine::Vector2 minSize{0.f};
  bool horizontal = true;
  bool vertical = false;

  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(_rt); }

 private:
  void Apply(float value);

  // Starts at 0, so the first frame applies the default fill of 1.
  float _prevFillAmount = 0.f;
  // The first frame applies whatever fill is set, 0 included: an empty bar is sized empty.
  bool _appliedOnce = false;
  engine::Ref<engine::RectTransform> _rt;
};

class SyncRectWithTarget : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> targetRect;

  void Awake() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override {
    map.Remap(targetRect);
    map.Remap(_rect);
  }

 private:
  engine::Ref<engine::RectTransform> _rect;
};
