/*
 * Builds the backdrop by cloning templates in two passes. Generate first checks its references,
 * then clones the lines, registers their animations and remembers the lines in _lines; a second
 * pass over _lines hangs the texts on them. The templates are switched off last, once nothing is
 * copied from them any more.
 */
#include "ui/UIObjectGenerator.h"

#include <cstddef>

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/ui/Text.h"
#include "ui/UIAnimation.h"

namespace {

// The live templates of a list, in order.
std::vector<engine::RectTransform*> Live(const std::vector<engine::Ref<engine::RectTransform>>& donors) {
  std::vector<engine::RectTransform*> live;
  for (const auto& donor : donors) {
    if (donor) live.push_back(donor.get());
  }
  return live;
}

// The integer range leaves out its upper bound, so the draw is 0 or 1 and both signs can come up.
float Sign() { return engine::Random::Range(0, 2) == 0 ? -1.f : 1.f; }

}  // namespace

void UIObjectGenerator::Generate() {
  std::vector<engine::RectTransform*> lineTemplates = Live(lineDonors);
  std::vector<engine::RectTransform*> textTemplates = Live(targetDonors);
  // Names the first missing piece only. The empty checks also protect the modulo by the list sizes
  // further down, which would divide by zero.
  const char* missing = !root                   ? "a root"
                        : lineTemplates.empty() ? "a line template"
                        : textTemplates.empty() ? "a text template"
                        : !animationContainer   ? "an animation container"
                                                : nullptr;
  if (missing != nullptr) {
    engine::Debug::LogError(
        engine::Format("UIObjectGenerator on {0} needs {1}: nothing generated", gameObject()->name(), missing), this);
    return;
  }

  int half = lineCount / 2;
  std::size_t nextLine = 0;
  // With lineCount 10 and spacing 100, rows -5 to 4 land at y -500 to 400; with lineCount 7, half
  // is 3 and six lines result.
  for (int row = -half; row < half; ++row) {
    engine::RectTransform* line =
        engine::Instantiate(lineTemplates[nextLine++ % lineTemplates.size()], root->transform());
    if (auto* animation = line->GetComponent<UIAnimation>()) {
      animation->from = engine::Random::Range(moveFrom, moveTo);
      animation->to = engine::Random::Range(moveFrom, moveTo);
      animation->animationTime = engine::Random::Range(timeFrom, timeTo);
      animationContainer->animationList.push_back({animation, 0.f});
    } else {
      engine::Debug::LogWarning(
          engine::Format("UIObjectGenerator: the line template {0} carries no animation", line->gameObject()->name()),
          this);
    }
    line->SetAnchoredPosition({0.f, static_cast<float>(row) * verticalSpacing});
    _lines.push_back(line);
  }

  std::size_t nextText = 0;
  for (const auto& lineRef : _lines) {
    engine::RectTransform* line = lineRef.get();
    if (line == nullptr) continue;
    for (int i = 0; i < targetsInLineCount; ++i) {
      // The counter runs on across lines: with 3 templates and 10 texts per line, the second line
      // starts at template 1 (10 % 3), not at 0.
      engine::RectTransform* text =
          engine::Instantiate(textTemplates[nextText++ % textTemplates.size()], line->transform());
      text->transform()->SetLocalScale({Sign(), Sign(), 0.f});
      if (auto* label = text->GetComponentInChildren<engine::Text>(true)) {
        label->SetFontSize(engine::Random::Range(fontSizeFrom, fontSizeTo));
      }
      text->gameObject()->SetActive(true);
    }
  }

  // Line clones get no SetActive call above, so switching the templates off before the cloning
  // would copy inactive lines.
  for (engine::RectTransform* donor : textTemplates) donor->gameObject()->SetActive(false);
  for (engine::RectTransform* donor : lineTemplates) donor->gameObject()->SetActive(false);
}

void UIObjectGenerator::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& donor : targetDonors) map.Remap(donor);
  for (auto& donor : lineDonors) map.Remap(donor);
  for (auto& line : _lines) map.Remap(line);
  map.Remap(root);
  map.Remap(animationContainer);
}
