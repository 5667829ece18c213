#include "levels/ComponentUnitTemplates.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/framework/AttackSkills.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/MoveSkills.h"
#include "units/framework/Projectiles.h"
#include "units/framework/SolidColorProgressBar.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHPBarViewController.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitState.h"
#include "units/framework/UnitType.h"
#include "units/framework/UnitVision.h"
#include "units/framework/Weapons.h"

namespace {

// The parameters the unit's animation writes; the units idle, and an attack's state plays its clip
// with the moments the weapons wait for: the throw's "Get", the blow's "Hit", the end's "End".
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
  "clips": [
    {"name": "idle", "length": 1, "loop": true},
    {"name": "melee", "length": 0.6, "loop": false,
     "events": [{"time": 0.3, "function": "Hit"}, {"time": 0.55, "function": "End"}]},
    {"name": "throw", "length": 1, "loop": false,
     "events": [{"time": 0.2, "function": "Get"}, {"time": 0.6, "function": "Hit"}, {"time": 0.95, "function": "End"}]},
    {"name": "special", "length": 1, "loop": false,
     "events": [{"time": 0.5, "function": "Hit"}, {"time": 0.95, "function": "End"}]}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle",
    "anyState": [
      {"to": "MeleeAttack", "conditions": [{"parameter": "Attack", "mode": "if"}, {"parameter": "MeleeAttack", "mode": "if"}]},
      {"to": "ThrowAttack", "conditions": [{"parameter": "Attack", "mode": "if"}, {"parameter": "ThrowAttack", "mode": "if"}]},
      {"to": "SpecialAttack", "conditions": [{"parameter": "Attack", "mode": "if"}, {"parameter": "SpecialAttack", "mode": "if"}]}],
    "states": [
      {"name": "Idle", "clip": "idle"},
      {"name": "MeleeAttack", "clip": "melee", "transitions": [{"to": "Idle", "exitTime": 1}]},
      {"name": "ThrowAttack", "clip": "throw", "transitions": [{"to": "Idle", "exitTime": 1}]},
      {"name": "SpecialAttack", "clip": "special", "transitions": [{"to": "Idle", "exitTime": 1}]}]}]
})";

struct Made {
  std::shared_ptr<engine::AnimatorController> controller;
  std::shared_ptr<UniUnit::UnitCommonData> data;
  std::vector<std::shared_ptr<engine::Object>> lists;
  std::vector<engine::Ref<engine::GameObject>> owned;  // every template, the skins, weapons, skills too
  std::shared_ptr<UniUnit::UnitType> generated;        // what the hive spawns
  std::vector<engine::GameObject*> units;

  // Templates live in the engine's world: a new engine (each test has one) needs them anew.
  bool Whole() const {
    if (units.empty()) return false;
    for (const engine::Ref<engine::GameObject>& made : owned) {
      if (!made) return false;
    }
    return true;
  }
};

// A skin with one atlas cell per texture variant its documents name.
engine::GameObject* Skin(const std::string& name, const std::vector<std::string>& textures) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name + "Skin");
  auto* skin = root->AddComponent<UniUnit::UnitSkin>();
  skin->skinName = name;
  skin->skinMaterial.columnsCount = static_cast<int>(textures.size());
  for (std::size_t i = 0; i < textures.size(); ++i) {
    skin->skinMaterial.skinTextureList.push_back({textures[i], {{1, static_cast<int>(i) + 1}}});
  }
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

// A weapon of kind W named nameId: its visible part first, as equipment expects. What units carry
// never blocks their sight or players' shots.
template <class W>
W* Weapon(const std::string& nameId, Made& made) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(nameId);
  root->SetLayer(engine::Layers::kUnitEquipment);
  auto* weapon = root->AddComponent<W>();
  weapon->nameId = nameId;
  engine::GameObject::Create("Visual", root->transform())->SetLayer(engine::Layers::kUnitEquipment);
  made.owned.emplace_back(root);
  return weapon;
}

// A named template, marked as an effect of the effect list.
engine::GameObject* Effect(const std::string& name, Made& made) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  root->AddComponent<UniUnit::UnitItem>()->itemName = name;
  made.owned.emplace_back(root);
  return root;
}

// The thrower's stone: a projectile flies as a body of its own and goes off when it strikes.
engine::GameObject* Projectile(const std::string& name, Made& made) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  root->AddComponent<UniUnit::Bullet>()->bulletName = name;
  root->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  root->AddComponent<engine::SphereCollider>()->SetRadius(0.15f);
  made.owned.emplace_back(root);
  return root;
}

engine::GameObject* Blast(const std::string& name, engine::GameObject* effect, Made& made) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  auto* explosion = root->AddComponent<UniUnit::Explosion>();
  explosion->explosionName = name;
  explosion->explosionParticleTemplate = effect;
  made.owned.emplace_back(root);
  return root;
}

// The skill templates, one object each, named as the documents name them: only their class
// matters, a unit's skill reads its values from its document.
template <class S>
void SkillTemplate(const std::string& name, Made& made) {
  engine::GameObject* root = engine::GameObject::CreateTemplate("Skill " + name);
  auto* skill = root->AddComponent<S>();
  skill->skillName = name;
  made.data->unitSkillList->skillTemplates.emplace_back(skill);
  made.owned.emplace_back(root);
}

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

// Where the model holds things and looks from. The hands stand in front of the body, clear of
// its collider, and are turned so that a held piece's right axis points where the unit faces:
// a gun shoots along its right axis.
struct PlacementPlan {
  const char* name;
  engine::Vector3 position;
  float yaw;
  bool eye;
};
constexpr PlacementPlan kPlacements[] = {{"LEFT_HAND", {-0.25f, 1.3f, 0.5f}, -90.f, false},
                                         {"RIGHT_HAND", {0.25f, 1.3f, 0.5f}, -90.f, false},
                                         {"HEAD", {0.f, 1.7f, 0.45f}, 0.f, true}};

engine::GameObject* UnitTemplate(const std::string& name, UniUnit::UnitCommonData* data) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  root->AddComponent<engine::NetworkIdentity>();
  auto* unit = root->AddComponent<UniUnit::Unit>();
  root->AddComponent<UniUnit::UnitState>();
  // On a child: an agent drives its object's transform, and the root must stand where the unit
  // is placed on every peer, also on a client whose agent does not walk.
  unit->agent = engine::GameObject::Create("Agent", root->transform())->AddComponent<engine::NavMeshAgent>();
  // Off until the server's AI wakes the unit: a unit is made parked, far from any mesh.
  unit->agent->SetEnabled(false);
  unit->unitCommonData = data;

  engine::GameObject* scripts = engine::GameObject::Create("Scripts", root->transform());
  auto* animation = scripts->AddComponent<UniUnit::UnitAnimationController>();
  animation->mainAnimator = scripts->AddComponent<engine::Animator>();
  for (const PlacementPlan& plan : kPlacements) {
    engine::GameObject* at = engine::GameObject::Create(plan.name, scripts->transform());
    at->AddComponent<UniUnit::UnitItemPlacement>()->placement = plan.name;
    at->transform()->SetLocalPosition(plan.position);
    at->transform()->SetLocalEulerAngles(engine::Vector3(0.f, plan.yaw, 0.f));
    // The unit sees from its head, in front of its own body's collider.
    if (plan.eye) at->AddComponent<UniUnit::UnitEye>();
  }
  engine::GameObject* barObject = engine::GameObject::Create("HPBar", scripts->transform());
  auto* view = barObject->AddComponent<UniUnit::UnitHPBarViewController>();
  engine::Transform* hpRoot = engine::GameObject::Create("HPRoot", barObject->transform())->transform();
  view->hpRoot = hpRoot;
  view->healthBar = Bar("HealthBar", hpRoot);
  view->armorBar = Bar("ArmorBar", hpRoot);
  view->iconImage = engine::GameObject::Create("Icon", hpRoot)->AddComponent<engine::Image>();
  unit->scriptRoot = scripts;
  return root;
}

template <class T>
T* List(Made& made) {
  auto list = std::make_shared<T>();
  made.lists.push_back(list);
  return list.get();
}

const std::vector<const char*> kPaths = {
    ComponentUnitTemplates::kMelee,  ComponentUnitTemplates::kShooter, ComponentUnitTemplates::kRunner,
    ComponentUnitTemplates::kBrute,  ComponentUnitTemplates::kThrower, ComponentUnitTemplates::kSmasher,
    ComponentUnitTemplates::kRammer, ComponentUnitTemplates::kBomber,  ComponentUnitTemplates::kHive};

void MakeWeapons(Made& m) {
  UniUnit::UnitCommonData& data = *m.data;
  data.unitBulletList->bullets.emplace_back(Projectile("Stone", m));
  data.unitExplosionList->explosions.emplace_back(Blast("Quake", Effect("QuakeDust", m), m));
  data.unitExplosionList->explosions.emplace_back(Blast("Blast", Effect("BlastFire", m), m));
  for (const char* fx : {"Dust", "Smoke", "Aura"}) data.unitFXList->fxTemplates.emplace_back(Effect(fx, m));

  std::vector<UniUnit::Equipment*> weapons = {
      Weapon<UniUnit::Hand>("Hands", m),          Weapon<UniUnit::Hand>("Claws", m),
      Weapon<UniUnit::Thing>("Club", m),          Weapon<UniUnit::Empty>("Fists", m),
      Weapon<UniUnit::ThrowingObject>("Rock", m), Weapon<UniUnit::ShockWave>("Slam", m)};
  // The rifle flashes at the end of its barrel, half a metre along its right axis.
  UniUnit::Gun* rifle = Weapon<UniUnit::Gun>("Rifle", m);
  engine::GameObject* muzzle = engine::GameObject::Create("Muzzle", rifle->transform());
  muzzle->AddComponent<UniUnit::MuzzlePlacement>()->placement = "MUZZLE";
  muzzle->transform()->SetLocalPosition(engine::Vector3(0.5f, 0.f, 0.f));
  engine::GameObject* flash = engine::GameObject::CreateTemplate("RifleFlash");
  flash->AddComponent<UniUnit::MuzzleFX>()->particleChild = engine::GameObject::Create("Particles", flash->transform());
  m.owned.emplace_back(flash);
  rifle->muzzleFXTemplate = flash;
  weapons.push_back(rifle);
  // The rammer's horns hurt whatever enters their trigger while the charge uses them; triggers
  // fire only for a side that moves as a body, so the horns are a kinematic one.
  UniUnit::Touch* horns = Weapon<UniUnit::Touch>("Horns", m);
  horns->gameObject()->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  auto* trigger = horns->gameObject()->AddComponent<engine::SphereCollider>();
  trigger->SetRadius(0.8f);
  trigger->SetIsTrigger(true);
  trigger->SetEnabled(false);
  weapons.push_back(horns);
  for (UniUnit::Equipment* weapon : weapons) data.unitEquipmentList->equipments.emplace_back(weapon);
}

void MakeSkills(Made& m) {
  SkillTemplate<UniUnit::Melee>("Melee", m);
  SkillTemplate<UniUnit::Shooting>("Shooting", m);
  SkillTemplate<UniUnit::Throw>("Throw", m);
  SkillTemplate<UniUnit::GroundHit>("GroundHit", m);
  SkillTemplate<UniUnit::RamAttack>("RamAttack", m);
  SkillTemplate<UniUnit::Kamikaze>("Kamikaze", m);
  SkillTemplate<UniUnit::DeadlyAura>("DeadlyAura", m);
  SkillTemplate<UniUnit::AlertAttack>("AlertAttack", m);
  SkillTemplate<UniUnit::Follow>("Follow", m);
  SkillTemplate<UniUnit::Strafe>("Strafe", m);
  SkillTemplate<UniUnit::RamMove>("RamMove", m);
  SkillTemplate<UniUnit::Stay>("Stay", m);
  SkillTemplate<UniUnit::BornScale>("BornScale", m);
  SkillTemplate<UniUnit::Death_Animated>("Death_Animated", m);
  SkillTemplate<UniUnit::Death_FX>("Death_FX", m);
  SkillTemplate<UniUnit::Death_Ragdolled>("Death_Ragdolled", m);
  SkillTemplate<UniUnit::Defence>("Defence", m);
  SkillTemplate<UniUnit::Generation>("Generation", m);
  SkillTemplate<UniUnit::SearchEnemy_Nearest>("SearchEnemy_Nearest", m);
  SkillTemplate<UniUnit::SearchEnemy_MinHP>("SearchEnemy_MinHP", m);
}

Made Make() {
  Made m;
  m.controller = engine::AnimatorController::FromJson(kHumanoidController, "test_units_humanoid");
  m.data = std::make_shared<UniUnit::UnitCommonData>();
  UniUnit::UnitCommonData& data = *m.data;
  data.unitList = List<UniUnit::SpawnableUnitList>(m);
  data.unitAnimationsPackList = List<UniUnit::UnitAnimationsPackList>(m);
  data.unitAnimationsPackList->humanoidAnimatorController = m.controller.get();
  data.unitAnimationsPackList->genericAnimatorController = m.controller.get();
  data.unitSkillList = List<UniUnit::UnitSkillList>(m);
  // The list's own skins are looked at first only while it is marked for debugging. Every skin
  // the units' documents name is here, so that every peer, the dedicated server and a client
  // without downloaded content alike, can make every unit.
  data.unitSkinList = List<UniUnit::UnitSkinList>(m);
  data.unitSkinList->debug = true;
  for (engine::GameObject* skin : {Skin("TestMelee", {"grey", "rust", "pale", "dark"}), Skin("TestShooter", {"camo"}),
                                   Skin(ComponentUnitTemplates::kRunnerSkin, {"green"})}) {
    data.unitSkinList->skins.emplace_back(skin->GetComponent<UniUnit::UnitSkin>());
    m.owned.emplace_back(skin);
  }
  data.unitEquipmentList = List<UniUnit::UnitEquipmentList>(m);
  data.unitBulletList = List<UniUnit::UnitBulletList>(m);
  data.unitExplosionList = List<UniUnit::UnitExplosionList>(m);
  data.unitFXList = List<UniUnit::UnitFXList>(m);
  data.unitIconList = List<UniUnit::UnitIconList>(m);
  data.unitSoundPackList = List<UniUnit::UnitSoundPackList>(m);
  MakeWeapons(m);
  MakeSkills(m);
  for (const char* path : kPaths) {
    std::string name(path);
    m.units.push_back(UnitTemplate(name.substr(name.rfind('/') + 1), m.data.get()));
    m.owned.emplace_back(m.units.back());
  }
  // The hive's children: runners made from the runner's template, outside any wave.
  m.generated = std::make_shared<UniUnit::UnitType>("HiveRunner");
  m.generated->configUnitName = ComponentUnitTemplates::kGenerated;
  m.generated->unitTemplatePath = ComponentUnitTemplates::kRunner;
  data.unitList->unitTemplates.emplace_back(m.generated.get());
  return m;
}

Made& Templates() {
  static Made made;
  if (!made.Whole()) {
    for (const engine::Ref<engine::GameObject>& old : made.owned) {
      if (old) engine::DestroyImmediate(old.get());
    }
    made = Make();
  }
  return made;
}

}  // namespace

void ComponentUnitTemplates::Register() {
  UniUnit::UnitType::RegisterKind();
  // Their births start when they assemble.
  UniUnit::RegisterLifeSkills();
  Made& made = ::Templates();
  for (std::size_t i = 0; i < made.units.size(); ++i) engine::Resources::RegisterObject(kPaths[i], made.units[i]);
  // The generator's type keeps the template it looked up: a test may have made them anew.
  made.generated->unitTemplate = nullptr;
}

const std::vector<engine::GameObject*>& ComponentUnitTemplates::Templates() { return ::Templates().units; }
