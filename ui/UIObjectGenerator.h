#pragma once
// Fills a backdrop with lines of random texts that move: Generate makes 2 × (lineCount / 2) lines
// from the line templates under `root`, 100 apart vertically around the middle, each with its
// animation's range and time drawn at random and appended to `animationContainer`, and fills each
// line with `targetsInLineCount` texts of random size and mirroring. The templates are
// deactivated afterwards.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "ui/UIAnimationContainer.h"

class UIObjectGenerator : public engine::Component {
 public:
  std::vector<engine::Ref<engine::RectTransform>> targetDonors;
  // Each line template carries the UIAnimation that moves it.
  std::vector<engine::Ref<engine::RectTransform>> lineDonors;
  engine::Ref<engine::RectTransform> root;
  int lineCount = 10;
  float verticalSpacing = 100.f;
  int targetsInLineCount = 10;
  float moveFrom = -400.f;
  float moveTo = 400.f;
  float timeFrom = 5.f;
  float timeTo = 10.f;
  int fontSizeFrom = 100;
  int fontSizeTo = 180;
  engine::Ref<UIAnimationContainer> animationContainer;

  void Generate();

  const std::vector<engine::Ref<engine::RectTransform>>& lines() const { return _lines; }
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::vector<engine::Ref<engine::RectTransform>> _lines;
};
