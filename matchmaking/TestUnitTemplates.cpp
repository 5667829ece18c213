/*
 * Builds a small set of unit templates in code, with the skins, held pieces and data lists they
 * refer to, and registers the units as resources under their paths. Make puts a whole set
 * together, and Templates keeps one for the process and replaces it when an object of it is gone.
 * Register, and the two accessors of the class, go through Templates, so whichever is called first
 * builds the set. The units point at the shared data by bare pointer, so data and templates are
 * replaced together.
 */
#include "matchmaking/TestUnitTemplates.h"

#include <memory>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/framework/Equipment.h"
#include "units/framework/SolidColorProgressBar.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHPBarViewController.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"

namespace {

// The parameters the unit's animation writes, and one idle state: these units stand where the
// wave puts them.
constexpr const char* kHumanoidController = R"({
  "parameters": [
    {"name": "Walk", "type": "bool"}, {"name": "Run", "type": "bool"}, {"name": "Ram", "type": "bool"},
    {"name": "Strafe", "type": "bool"}, {"name": "MoveType", "type": "float"}, {"name": "WalkSpeed", "type": "float"},
    {"name": "RunSpeed", "type": "float"}, {"name": "RamSpeed", "type": "float"},
    {"name": "StrafeSpeed", "type": "float"}, {"name": "Vertical", "type": "float"},
    {"name": "Horizontal", "type": "float"}, {"name": "AttackType", "type": "int"},
    {"name": "MeleeAttack", "type": "bool"}, {"name": "ThrowAttack", "type": "bool"},
    {"name": "SpecialAttack", "type": "bool"}, {"name": "RamAttack", "type": "bool"},
    {"name": "Attack", "type": "trigger"}, {"name": "RightPlacement", "type": "bool"},
    {"name": "LeftPlacement", "type": "bool"}, {"name": "Defence", "type": "bool"}, {"name": "Death", "type": "bool"},
    {"name": "Jump", "type": "bool"}, {"name": "JumpType", "type": "int"}, {"name": "DamageType", "type": "int"},
    {"name": "Damage", "type": "trigger"}],
  "clips": [{"name": "idle", "length": 1, "loop": true}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "idle"}]}]
})";

// What a unit holds in its hands here: using it is the skills' work, and these units have none.
class HeldPiece final : public UniUnit::Equipment {
 public:
  void Use() override {}
  void UnUse() override {}
};

// One set of templates with what keeps it alive. The controller, the data and the lists are handed
// around as bare pointers, so the shared pointers here have to last as long as the units that use
// them.
struct Made {
  std::shared_ptr<engine::AnimatorController> controller;
  std::shared_ptr<UniUnit::UnitCommonData> data;
  std::vector<std::shared_ptr<engine::Object>> lists;
  std::vector<engine::Ref<engine::GameObject>> owned;  // every template, the skins and pieces too
  std::vector<engine::GameObject*> units;

  // Templates live in the engine's world: a new engine (each test has one) needs them anew.
  bool Whole() const {
    // A set that was never built has no units and counts as not whole, which is what makes the
    // first call of Templates build one.
    if (units.empty()) return false;
    // The check goes through the Refs because they turn false when their object is destroyed; the
    // bare pointers in `units` would not show it. One lost skin or piece is enough to have the
    // whole set made anew.
    for (const engine::Ref<engine::GameObject>& made : owned) {
      if (!made) return false;
    }
    return true;
  }
};

// The root carries the UnitSkin, by which the skin list refers to it, and the child Body carries
// what is drawn and hit. The capsule's centre is at half its height (1.8 / 2 = 0.9), which sets it
// on the root's level instead of sinking it halfway below.
engine::GameObject* Skin(const std::string& name, const std::string& texture) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name + "Skin");
  auto* skin = root->AddComponent<UniUnit::UnitSkin>();
  skin->skinName = name;
  skin->skinMaterial.skinTextureList = {{texture, {{1, 1}}}};
  engine::GameObject* body = engine::GameObject::Create("Body", root->transform());
  body->AddComponent<engine::MeshRenderer>();
  // What a player's shot hits: the skin goes with the scripts root, off while the unit is parked.
  body->SetTag("Enemy");
  body->SetLayer(engine::Layers::kZombies);
  auto* capsule = body->AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(0.4f);
  capsule->SetHeight(1.8f);
  capsule->SetCenter(engine::Vector3(0.f, 0.9f, 0.f));
  return root;
}

// The same text names the template and fills nameId. The caller puts the HeldPiece into the
// equipment list as a plain Equipment.
engine::GameObject* Piece(const std::string& nameId) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(nameId);
  root->AddComponent<HeldPiece>()->nameId = nameId;
  engine::GameObject::Create("Visual", root->transform());
  return root;
}

// The bar's object plays two parts: its RectTransform is the width the bar works on, and its Image
// takes the colour. The text is on a child of its own.
UniUnit::SolidColorProgressBar* Bar(const std::string& name, engine::Transform* parent) {
  engine::GameObject* object = engine::GameObject::Create(name, parent);
  auto* bar = object->AddComponent<UniUnit::SolidColorProgressBar>();
  engine::RectTransform* width = engine::RectTransform::Ensure(*object);
  width->SetSizeDelta({140.f, 12.f});
  bar->ProgressBarImage = width;
  bar->progressBarColorImage = object->AddComponent<engine::Image>();
  bar->Text = engine::GameObject::Create(name + "Text", object->transform())->AddComponent<engine::Text>();
  return bar;
}

// The root holds what belongs to the networked unit itself: identity, Unit and UnitState.
// Animator, item placements and health bar go below the child Scripts, and the agent has another
// child. `data` is only pointed at, so it must outlive the template.
engine::GameObject* UnitTemplate(const std::string& name, UniUnit::UnitCommonData* data) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  root->AddComponent<engine::NetworkIdentity>();
  auto* unit = root->AddComponent<UniUnit::Unit>();
  root->AddComponent<UniUnit::UnitState>();
  // On a child: an agent drives its object's transform, and the root must stand where the unit
  // is placed on every peer, also on a client whose agent does not walk.
  unit->agent = engine::GameObject::Create("Agent", root->transform())->AddComponent<engine::NavMeshAgent>();
  unit->unitCommonData = data;

  engine::GameObject* scripts = engine::GameObject::Create("Scripts", root->transform());
  auto* animation = scripts->AddComponent<UniUnit::UnitAnimationController>();
  animation->mainAnimator = scripts->AddComponent<engine::Animator>();
  for (const char* placement : {"LEFT_HAND", "RIGHT_HAND", "HEAD"}) {
    engine::GameObject* at = engine::GameObject::Create(placement, scripts->transform());
    at->AddComponent<UniUnit::UnitItemPlacement>()->placement = placement;
  }
  // Both bars and the icon hang below HPRoot, which the view gets as well, so that one transform
  // stands above everything the view shows.
  engine::GameObject* barObject = engine::GameObject::Create("HPBar", scripts->transform());
  auto* view = barObject->AddComponent<UniUnit::UnitHPBarViewController>();
  engine::Transform* hpRoot = engine::GameObject::Create("HPRoot", barObject->transform())->transform();
  view->hpRoot = hpRoot;
  view->healthBar = Bar("HealthBar", hpRoot);
  view->armorBar = Bar("ArmorBar", hpRoot);
  view->iconImage = engine::GameObject::Create("Icon", hpRoot)->AddComponent<engine::Image>();
  // With this the unit can reach animator, placements and health bar through a single object,
  // while the identity, the state and the agent lie outside it and are untouched when it is
  // switched off.
  unit->scriptRoot = scripts;
  return root;
}

// Makes an empty list of type T and leaves its ownership with `made`, where lists of different
// types share one vector as engine::Object; T must therefore derive from that. The returned
// pointer stays good when the Made is moved, since the list itself does not move.
template <class T>
T* List(Made& made) {
  auto list = std::make_shared<T>();
  made.lists.push_back(list);
  return list.get();
}

// The data object comes first because the units made at the end take its address. Lists that get
// no entries here are still created, so the data's pointers to them are not null.
Made Make() {
  Made m;
  m.controller = engine::AnimatorController::FromJson(kHumanoidController, "test_units_humanoid");
  m.data = std::make_shared<UniUnit::UnitCommonData>();
  UniUnit::UnitCommonData& data = *m.data;
  data.unitList = List<UniUnit::SpawnableUnitList>(m);
  data.unitAnimationsPackList = List<UniUnit::UnitAnimationsPackList>(m);
  // One controller serves humanoid and generic units alike.
  data.unitAnimationsPackList->humanoidAnimatorController = m.controller.get();
  data.unitAnimationsPackList->genericAnimatorController = m.controller.get();
  data.unitSkillList = List<UniUnit::UnitSkillList>(m);
  // The list's own skins are looked at first only while it is marked for debugging; the
  // runner's is in no list, so the skin manager finds it in its content bundle.
  data.unitSkinList = List<UniUnit::UnitSkinList>(m);
  data.unitSkinList->debug = true;
  for (engine::GameObject* skin : {Skin("TestMelee", "grey"), Skin("TestShooter", "camo")}) {
    // The list takes the component, while `owned` takes the template object, so that Whole can
    // watch it and Templates can destroy it.
    data.unitSkinList->skins.emplace_back(skin->GetComponent<UniUnit::UnitSkin>());
    m.owned.emplace_back(skin);
  }
  data.unitEquipmentList = List<UniUnit::UnitEquipmentList>(m);
  for (const char* piece : {"Hands", "Rifle", "Claws"}) {
    engine::GameObject* made = Piece(piece);
    data.unitEquipmentList->equipments.emplace_back(made->GetComponent<UniUnit::Equipment>());
    m.owned.emplace_back(made);
  }
  data.unitBulletList = List<UniUnit::UnitBulletList>(m);
  data.unitExplosionList = List<UniUnit::UnitExplosionList>(m);
  data.unitFXList = List<UniUnit::UnitFXList>(m);
  data.unitIconList = List<UniUnit::UnitIconList>(m);
  data.unitSoundPackList = List<UniUnit::UnitSoundPackList>(m);
  for (const char* path : {TestUnitTemplates::kMelee, TestUnitTemplates::kShooter, TestUnitTemplates::kRunner}) {
    std::string name(path);
    // The template is named after the last part of its path: "a/b/c" gives "c". Without a slash
    // rfind returns npos, npos + 1 wraps to 0, and the whole path is the name.
    m.units.push_back(UnitTemplate(name.substr(name.rfind('/') + 1), m.data.get()));
    m.owned.emplace_back(m.units.back());
  }
  return m;
}

Made& Templates() {
  static Made made;
  if (!made.Whole()) {
    // When only part of the set is gone, the survivors are destroyed before the new set is made,
    // so that no old templates stay behind beside it. Refs that are already empty are skipped.
    for (const engine::Ref<engine::GameObject>& old : made.owned) {
      if (old) engine::DestroyImmediate(old.get());
    }
    // The assignment drops the old data, controller and lists too. Pointers taken from an earlier
    // set must not be used after this, though a reference to the `units` vector stays valid and
    // then shows the new units.
    made = Make();
  }
  return made;
}

}  // namespace

// Only this call ties units to their paths. The accessors below may rebuild the set without
// registering it, so after a change of engine this has to be called again.
void TestUnitTemplates::Register() {
  UniUnit::UnitType::RegisterKind();
  // The leading :: picks the function of the unnamed namespace; a plain Templates() would be the
  // class's own member here.
  Made& made = ::Templates();
  // Must keep the order of the loop in Make, as units[i] is registered under paths[i]. A further
  // unit has to be added in both places, or the index runs past this array.
  const char* paths[] = {kMelee, kShooter, kRunner};
  for (std::size_t i = 0; i < made.units.size(); ++i) engine::Resources::RegisterObject(paths[i], made.units[i]);
}

const std::vector<engine::GameObject*>& TestUnitTemplates::Templates() { return ::Templates().units; }

// The set keeps ownership: the pointer lasts until the next rebuild, so fetch it again for a new
// engine rather than storing it.
UniUnit::UnitCommonData* TestUnitTemplates::CommonData() { return ::Templates().data.get(); }
