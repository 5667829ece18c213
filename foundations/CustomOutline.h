#pragma once
// The outline of a UI graphic whose material draws one: every frame it writes the outline's
// colour, size and alpha threshold into the graphic's material, faded with the canvas groups of
// its object and its parents, and switches the outline off when disabled.
//
// Material properties written: "_Draw" (int 1 or 0), "_OutlineColor" (colour, alpha times the
// groups' alpha), "_OutlineSize" (int, width) and "_AlphaThreshold" (float, alphaThreshold times
// the groups' alpha).

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

class CustomOutline : public engine::Component {
 public:
  engine::Color color{1.f, 1.f, 1.f, 1.f};
  int width = 1;
  float alphaThreshold = 1.f;
  engine::Ref<engine::Graphic> graphic;
  std::vector<engine::Ref<engine::CanvasGroup>> cgList;

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  void UpdateOutline(bool draw);

  const engine::Color& newColor() const { return _newColor; }

 private:
  engine::Color _newColor{1.f, 1.f, 1.f, 1.f};
  bool _noMaterialReported = false;
};
