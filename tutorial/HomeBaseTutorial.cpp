#include "tutorial/HomeBaseTutorial.h"

#include <string>

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "ui/Carousel.h"
#include "ui/WeaponShop.h"

namespace tutorial {

namespace {

void Mark(engine::GameObject* object, const char* nameId) {
  if (object == nullptr) return;
  auto* marker = object->GetComponent<CanvasObject>();
  if (marker == nullptr) marker = object->AddComponent<CanvasObject>();
  marker->nameId = nameId;
}

template <class Part>
engine::GameObject* ObjectOf(const engine::Ref<Part>& part) {
  return part ? part->gameObject() : nullptr;
}

}  // namespace

void HomeBaseTutorial::MarkWeaponShop(WeaponShop& shop) {
  Mark(shop.gameObject(), kWeaponShop);
  Mark(ObjectOf(shop._scrollRectSnap), kWeaponShopCarousel);
  Mark(ObjectOf(shop._shopItemTemplate), kWeaponShopCard);
  Mark(ObjectOf(shop._buyButton), kWeaponShopBuy);
  Mark(ObjectOf(shop._backButton), kWeaponShopBack);
}

}  // namespace tutorial
