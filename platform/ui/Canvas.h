#pragma once
// The canvas (the root of a UI hierarchy) and its scaler.
//
// A root canvas renders over the screen: it drives its own transform so that its rectangle
// covers the screen (centre at half the screen, scale = scale factor) and its rect transform's
// size is the screen in canvas units. A nested canvas is laid out like any element and only adds
// its sorting order when it overrides sorting. A root canvas's parents should carry no scale or
// rotation: its own scale is set relative to them. The screen size is the UI's own setting (tests
// and the headless server set it); changing it lays every root canvas out again.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class RectTransform;
class CanvasScaler;

class Canvas final : public Component {
 public:
  static Vector2 screenSize();
  // Non-finite or non-positive sizes are refused with an error line.
  static void SetScreenSize(const Vector2& size);

  int sortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int order) { _sortingOrder = order; }
  bool overrideSorting() const { return _overrideSorting; }
  void SetOverrideSorting(bool value) { _overrideSorting = value; }

  // Canvas units to screen pixels: the scaler's when there is one, else the value set here (1).
  float scaleFactor() const;
  void SetScaleFactor(float factor);

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The sorting order that ranks this canvas's graphics: its own when it is a root or overrides
  // sorting, else its parent canvas's.
  int effectiveSortingOrder() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class RectTransform;
  friend class CanvasScaler;
  // A root canvas: its transform and rect cover the screen.
  void DriveRoot() const;
  static void LayoutAll();

  int _sortingOrder = 0;
  bool _overrideSorting = false;
  float _scaleFactor = 1.f;
};

class CanvasScaler final : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

  ScaleMode uiScaleMode() const { return _mode; }
  void SetUiScaleMode(ScaleMode mode);
  // Used by ConstantPixelSize.
  float scaleFactor() const { return _scaleFactor; }
  void SetScaleFactor(float factor);
  Vector2 referenceResolution() const { return _referenceResolution; }
  void SetReferenceResolution(const Vector2& resolution);
  ScreenMatchMode screenMatchMode() const { return _matchMode; }
  void SetScreenMatchMode(ScreenMatchMode mode);
  // 0 matches the width, 1 the height, between them a blend in log space; clamped to 0..1.
  float matchWidthOrHeight() const { return _match; }
  void SetMatchWidthOrHeight(float match);

  // The factor for a screen of this size.
  float ScaleFactorFor(const Vector2& screen) const;

  void OnEnable() override { Relayout(); }
  void OnDisable() override { Relayout(); }

 private:
  void Relayout();

  ScaleMode _mode = ScaleMode::ConstantPixelSize;
  float _scaleFactor = 1.f;
  Vector2 _referenceResolution{800.f, 600.f};
  ScreenMatchMode _matchMode = ScreenMatchMode::MatchWidthOrHeight;
  float _match = 0.f;
};

}  // namespace engine
