/*
 * Gathers the canvas groups and the graphic on enable, then runs the same routine every frame and
 * once more, with drawing off, on disable. The groups are listed once per enable but their alphas
 * are read on each pass, so a fade shows at once while a group added later waits for the next
 * enable.
 */
#include "foundations/CustomOutline.h"

#include "platform/core/Debug.h"
#include "platform/render/Material.h"

void CustomOutline::OnEnable() {
  // Made afresh on every enable: a list kept from the last one would count its groups twice.
  cgList.clear();
  for (engine::CanvasGroup* group : gameObject()->GetComponentsInParent<engine::CanvasGroup>()) {
    cgList.emplace_back(group);
  }
  graphic = engine::Ref<engine::Graphic>(GetComponent<engine::Graphic>());
  _noMaterialReported = false;
  UpdateOutline(true);
}

void CustomOutline::Update() { UpdateOutline(true); }

void CustomOutline::OnDisable() { UpdateOutline(false); }

void CustomOutline::UpdateOutline(bool draw) {
  float alpha = 1.f;
  for (const auto& group : cgList) {
    // Alphas multiply: a colour alpha of 0.8 under two groups at 0.5 ends as 0.2. A group that is
    // gone counts as 1.
    if (const engine::CanvasGroup* live = group.get()) alpha *= live->alpha();
  }
  _newColor = color;
  _newColor.a *= alpha;

  engine::Graphic* target = graphic.get();
  engine::Material* material = target != nullptr ? target->material() : nullptr;
  if (material == nullptr) {
    // Update comes through here every frame; the flag keeps the warning to one per enable.
    if (!_noMaterialReported) {
      _noMaterialReported = true;
      engine::Debug::LogWarning(
          engine::Format("{0}: no graphic with an outline material here; the outline is not drawn", name()), this);
    }
    return;
  }
  material->SetInt("_Draw", draw ? 1 : 0);
  material->SetColor("_OutlineColor", _newColor);
  material->SetInt("_OutlineSize", width);
  material->SetFloat("_AlphaThreshold", alpha * alphaThreshold);
}
