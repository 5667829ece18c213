/*
 * Applies plain numbers (character, armour, helmet and weapon index) to the body's renderers and
 * objects. PlayerView::Update picks the model and enables it only when it changes, then passes
 * armour and helmet through it each frame. Enabling a CharacterViewData makes its OnEnable disable
 * the other models, and their OnDisable hides their renderers, so one SetEnabled call performs the
 * whole switch. Both Awake methods build the lists this relies on.
 */
#include "player/PlayerView.h"

#include "platform/core/Transform.h"

// The materials are shared with the source, not duplicated.
CharacterViewData::CharacterViewData(const CharacterViewData& other)
    : engine::Component(other),
      _otherViews(other._otherViews),
      Material(other.Material),
      ActiveRenders(other.ActiveRenders),
      BodyArmor1(other.BodyArmor1),
      BodyArmor2(other.BodyArmor2),
      BodyArmor3(other.BodyArmor3),
      Helmet0(other.Helmet0) {}

void CharacterViewData::SetBodyArmor(engine::Renderer* body, int armor) const {
  if (body == nullptr) return;
  switch (armor) {
    case 0:
      // Armour 0 means the model's own material, the same one OnEnable gives to its renderers.
      body->SetSharedMaterial(Material);
      break;
    case 1:
      body->SetSharedMaterial(BodyArmor1);
      break;
    case 2:
      body->SetSharedMaterial(BodyArmor2);
      break;
    case 3:
      body->SetSharedMaterial(BodyArmor3);
      break;
    default:
      break;
  }
}

void CharacterViewData::SetHelmet(int helmet) const {
  engine::Renderer* bare = Helmet0.get();
  if (bare == nullptr) return;
  // Every value except 0 hides the bare head, including values for which no helmet object exists.
  bare->gameObject()->SetActive(helmet == 0);
  bare->SetSharedMaterial(Material);
}

void CharacterViewData::Awake() {
  _otherViews.clear();
  engine::Transform* parent = transform()->parent();
  engine::Transform* root = parent != nullptr ? parent->parent() : nullptr;
  // The search starts two levels up, or at the parent if there is no grandparent. A model without
  // a parent keeps an empty list.
  if (root == nullptr) root = parent;
  if (root == nullptr) return;
  for (CharacterViewData* view : root->gameObject()->GetComponentsInChildren<CharacterViewData>(true)) {
    // Leaves itself out, or OnEnable would switch off the very model being enabled.
    if (view != this) _otherViews.emplace_back(view);
  }
}

void CharacterViewData::OnEnable() {
  // The others go first: their OnDisable hides their renderers, and one that is also listed in
  // this model would otherwise end up hidden.
  for (const auto& other : _otherViews) {
    if (CharacterViewData* view = other.get()) view->SetEnabled(false);
  }
  for (const auto& render : ActiveRenders) {
    engine::Renderer* renderer = render.get();
    if (renderer == nullptr) continue;
    renderer->SetSharedMaterial(Material);
    renderer->gameObject()->SetActive(true);
  }
}

void CharacterViewData::OnDisable() {
  for (const auto& render : ActiveRenders) {
    if (engine::Renderer* renderer = render.get()) renderer->gameObject()->SetActive(false);
  }
  // OnEnable does not show the bare head again; SetHelmet does, once the model is active and no
  // helmet is worn.
  if (engine::Renderer* bare = Helmet0.get()) bare->gameObject()->SetActive(false);
}

void CharacterViewData::RemapReferences(const engine::ObjectRemap& map) {
  for (auto& view : _otherViews) map.Remap(view);
  for (auto& render : ActiveRenders) map.Remap(render);
  map.Remap(Helmet0);
}

PlayerView::PlayerView(const PlayerView& other)
    : engine::Component(other),
      Body(other.Body),
      Head(other.Head),
      Armor1(other.Armor1),
      Armor2(other.Armor2),
      Armor3(other.Armor3),
      Helmet1(other.Helmet1),
      Helmet2(other.Helmet2),
      Helmet3(other.Helmet3),
      Weapons(other.Weapons),
      ActiveCharacter(other.ActiveCharacter),
      BodyArmor(other.BodyArmor),
      HeadArmor(other.HeadArmor),
      CharacterIndex(other.CharacterIndex),
      WeaponsIndex(other.WeaponsIndex),
      _charactersViewData(other._charactersViewData) {}

ThirdPersonWeaponController* PlayerView::CurrentWeapon() const {
  if (WeaponsIndex < 0 || WeaponsIndex >= static_cast<int>(Weapons.size())) return nullptr;
  return Weapons[static_cast<std::size_t>(WeaponsIndex)].get();
}

void PlayerView::Awake() {
  _charactersViewData.clear();
  // The order found here is what CharacterIndex counts.
  for (CharacterViewData* view : GetComponentsInChildren<CharacterViewData>(false)) {
    _charactersViewData.emplace_back(view);
  }
}

void PlayerView::Update() {
  if (CharacterIndex >= 0 && CharacterIndex < static_cast<int>(_charactersViewData.size())) {
    CharacterViewData* model = _charactersViewData[static_cast<std::size_t>(CharacterIndex)].get();
    // An index outside the list or an emptied entry leaves the previous model active.
    if (model != nullptr && model != ActiveCharacter.get()) {
      ActiveCharacter = model;
      model->SetEnabled(true);
    }
  }
  if (CharacterViewData* active = ActiveCharacter.get()) {
    active->SetBodyArmor(Body.get(), BodyArmor);
    active->SetHelmet(HeadArmor);
  }
  // At most one of the three is on. With HeadArmor 2 only Helmet2 shows, and SetHelmet has hidden
  // the bare head.
  if (engine::GameObject* helmet = Helmet1.get()) helmet->SetActive(HeadArmor == 1);
  if (engine::GameObject* helmet = Helmet2.get()) helmet->SetActive(HeadArmor == 2);
  if (engine::GameObject* helmet = Helmet3.get()) helmet->SetActive(HeadArmor == 3);
  if (ThirdPersonWeaponController* weapon = CurrentWeapon()) weapon->gameObject()->SetActive(true);
}

void PlayerView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Body);
  map.Remap(Head);
  map.Remap(Armor1);
  map.Remap(Armor2);
  map.Remap(Armor3);
  map.Remap(Helmet1);
  map.Remap(Helmet2);
  map.Remap(Helmet3);
  for (auto& weapon : Weapons) map.Remap(weapon);
  // Has to follow the list of models: Update compares the two, and a stale reference here would
  // make it enable the model again.
  map.Remap(ActiveCharacter);
  for (auto& view : _charactersViewData) map.Remap(view);
}
