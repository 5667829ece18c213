// The life skills of a component unit: its birth, its deaths, its block, the units it spawns
// and the order in which it picks its enemies.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "tests/units/framework/SkillTestKit.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/AbstractHitPoints.h"
#include "units/Damageable.h"
#include "units/framework/EquipmentController.h"
#include "units/framework/LifeSkills.h"
#include "units/framework/RagdollController.h"
#include "units/framework/SkillsController.h"
#include "units/framework/SkinController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAI.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitHealthController.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/Weapon.h"

namespace {

using Json = nlohmann::json;
using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;
using unitframeworktest::Peer;

// Runs a unit's life skills in a stepped engine: a document written as JSON names the skills, a
// peer is started, the unit is spawned and assembled, and frames are stepped while state, logs and
// a shared call list are compared with what the elapsed time demands. The fixture constructor has
// to come first, because it registers the skills, the AI factory and the templates that the
// documents refer to by name. A document must be stored before its spawn, since storing also
// redirects the shared unit type to it. Timing checks stop exactly on a limit and then one frame
// past it, which pins limits that are strict. The copy and target search tests need no unit and
// work on bare scene objects.
constexpr float kFrame = 0.25f;  // exact in binary: the clocks' sums stay exact

// A count that listeners keep by value: the engine's teardown may still raise their events.
std::shared_ptr<int> Counter() { return std::make_shared<int>(0); }

// Carries out a unit's death as the AI does (the killing hit to the death skill, then its
// action) when the AI it extends did not already.
class DeathDrivingAI : public UniUnit::UnitAI {
 public:
  // Places two handlers on the health's death event, one added before the base AI's set-up and one
  // after it, so the last can tell whether the death skill already ran for this kill. It relies on
  // listeners being called in the order they were added; moving the base Init call would break the
  // check.
  void Init(UniUnit::Unit* unit) override {
    UniUnit::UnitHealthController* health = unit->healthController();
    auto* death = gameObject()->GetComponent<UniUnit::Death>();
    // With no health or no death skill there is nothing to connect, so the base AI is set up
    // alone.
    if (health == nullptr || death == nullptr) {
      UniUnit::UnitAI::Init(unit);
      return;
    }
    // Shared by the three lambdas, which outlive this method. The first health handler resets it
    // at each kill, because a pooled unit dies once per life and a flag left true by the previous
    // death would suppress the next one.
    auto carriedOut = std::make_shared<bool>(false);
    // Raised from within the death skill, so the flag turns true whether the base AI or the
    // handler below activated it.
    death->onDeath.Add([carriedOut] { *carriedOut = true; });
    // Around the AI's own handler: the first before it, the second after.
    health->OnDead.Add([carriedOut](const DamageImpact&) { *carriedOut = false; });
    UniUnit::UnitAI::Init(unit);
    // Holds the skill through a Ref instead of a raw pointer, so a death skill destroyed before
    // the event is raised is noticed and skipped.
    health->OnDead.Add([carriedOut, ref = engine::Ref<UniUnit::Death>(death)](const DamageImpact& impact) {
      if (*carriedOut || !ref) return;
      // The impact goes in before the activation, so that listeners of the death can already read
      // which hit caused it.
      ref->SetImpact(impact);
      ref->ActivateSkill();
    });
  }
};

// A weapon that writes its blocks into the test's call list.
class RecordingShield : public UniUnit::Weapon {
 public:
  // Points at the fixture's call list and is not owned. It is set on the template and reaches the
  // spawned shields through their copies; null means the calls are not recorded.
  std::vector<std::string>* calls = nullptr;
  void Block() override {
    if (calls != nullptr) calls->push_back("block");
  }
  void Unblock() override {
    if (calls != nullptr) calls->push_back("unblock");
  }
};

// Equipment that is no weapon.
class Bag : public UniUnit::Equipment {
 public:
  void Use() override {}
  void UnUse() override {}
};

// Units whose documents list life skills, assembled on loopback peers. Every skill name the
// tests use has its template; the skin can fall as a ragdoll of one body; the animator knows
// the death; the effect list holds "puff".
class LifeSkillsTest : public ComponentUnitTest {
 protected:
  LifeSkillsTest() {
    UniUnit::RegisterLifeSkills();
    // The factory is static, so it applies to units assembled from here on and has to be taken
    // back in the destructor.
    UniUnit::UnitAI::SetFactory(
        [](engine::GameObject& scripts) -> UniUnit::UnitAI* { return scripts.AddComponent<DeathDrivingAI>(); });

    // The string is what a skill entry's "name" selects in a document. The three deaths have
    // separate names, so a test chooses its kind of death by the entry it writes.
    AddSkillTemplate<UniUnit::BornScale>("Born");
    AddSkillTemplate<UniUnit::Death_Animated>("Death");
    AddSkillTemplate<UniUnit::Death_FX>("DeathFX");
    AddSkillTemplate<UniUnit::Death_Ragdolled>("DeathRagdoll");
    AddSkillTemplate<UniUnit::Defence>("Defence");
    AddSkillTemplate<UniUnit::Generation>("Spawner");
    AddSkillTemplate<UniUnit::SearchEnemy_Nearest>("Search");
    // The list is handed over as a raw pointer; the shared_ptr member of the fixture keeps it
    // alive during the test. The same holds for the equipment and effect lists below.
    commonData->unitSkillList = skillList.get();

    auto* shield = engine::GameObject::CreateTemplate("Shield")->AddComponent<RecordingShield>();
    shield->nameId = "Shield";
    shield->calls = &calls();
    auto* bag = engine::GameObject::CreateTemplate("Bag")->AddComponent<Bag>();
    bag->nameId = "Bag";
    // Just these two exist, so a document that asks the defence for a "Sword" gets the missing
    // equipment case.
    equipmentList->equipments = {shield, bag};
    commonData->unitEquipmentList = equipmentList.get();

    engine::GameObject* puff = engine::GameObject::CreateTemplate("Puff");
    // Effects are found by this item name, not by the object's name "Puff": the documents'
    // "fx_name" and the Puffs helper both use it.
    puff->AddComponent<UniUnit::UnitItem>()->itemName = "puff";
    fxList->fxTemplates.emplace_back(puff);
    commonData->unitFXList = fxList.get();

    // The skin's block shows as a material flag.
    auto* skin = skinTemplate->GetComponent<UniUnit::UnitSkin>();
    skin->skinMaterial.material = std::make_shared<engine::Material>("Standard");
    // Starts at 0 so that the block's change to 1 and its return to 0 can both be seen on the
    // renderer's material.
    skin->skinMaterial.material->SetFloat("_Shield", 0.f);
    skin->skinMaterial.materialPropertyNames = {"_MainTex"};
    skin->skinMaterial.rowsCount = 2;
    skin->skinMaterial.columnsCount = 2;
    skin->skinMaterial.skinTextureList = {{"green", {{2, 1}}}};
    // The flag is boolean here but is read back as a float in the defence test: true shows as 1,
    // false as 0.
    UniUnit::UnitSkin::PropertyItem shieldOn{UniUnit::MaterialPropertyType::BOOL, true, 0.f, 0.5f};
    UniUnit::UnitSkin::PropertyItem shieldOff{UniUnit::MaterialPropertyType::BOOL, false, 0.f, 0.5f};
    // Links the "DEFENCE" effect to the material's "_Shield" property, with the value for
    // switching on first and the one for switching off second.
    skin->skinEffects = {{"DEFENCE", {{"_Shield", shieldOn, shieldOff}}}};
    // Gives the skin a renderer in a child object; the defence test looks for it among the
    // children to read the material.
    engine::GameObject::Create("Body", skinTemplate->transform())->AddComponent<engine::MeshRenderer>();

    engine::GameObject* ragdoll = engine::GameObject::CreateTemplate("WalkerRagdoll");
    engine::GameObject* hips = engine::GameObject::Create("Hips", ragdoll->transform());
    // Without gravity the body is not pulled down while a test steps several seconds of frames.
    hips->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    // The ragdoll has a single collider, which the ragdoll test counts on when it takes the first
    // entry of the collider list.
    hips->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    skinTemplate->AddComponent<UniUnit::RagdollController>()->ragdollTemplate = ragdoll;

    idlePack.animations = {{"idle", std::make_shared<engine::AnimationClip>("idle_a", 1.f, true)}};
    animationList.humanoidAnimatorController = humanoid.get();
    // Takes the address of a member, as does the animation list below, so both must stay members
    // of the fixture rather than become locals of this constructor.
    animationList.packsHumanoid.emplace_back(&idlePack);
    commonData->unitAnimationsPackList = &animationList;
    engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
    // Set on the template before anything is spawned, so units get their animator with the copy;
    // the animated death test reads the "Death" parameter from it.
    scripts->GetComponent<UniUnit::UnitAnimationController>()->mainAnimator = scripts->AddComponent<engine::Animator>();
  }
  // Clears the static factory, which would otherwise still produce this file's AI for units of
  // later tests in the same process.
  ~LifeSkillsTest() override { UniUnit::UnitAI::SetFactory(nullptr); }

  // Adds a skill of type T to the list under the name that documents use. The list holds the
  // template, and units get their skill from it when they are assembled.
  template <class T>
  void AddSkillTemplate(const std::string& name) {
    skillList->skillTemplates.emplace_back(skilltest::Template<T>(name));
  }

  // Stores the fixture's unit under a name of this test's own with these skills, and makes the
  // fixture's type spawn it.
  void StoreUnit(const Json& skills, const std::string& suffix = "") {
    // The fixture already stored a document under unitName, and the store keeps the first.
    const std::string name = unitName + "_life" + suffix;
    // Starts from the fixture's complete document and replaces what these tests need. A test that
    // stores several documents must pass different suffixes, because a second document under a
    // stored name would be ignored and the first one's skills used.
    Json document = unitframeworktest::UnitDocument(name);
    document["skills"] = skills;
    // Gives the units armour, so a finishing hit that armour could absorb would show up as a unit
    // still alive.
    document["hp"]["armor"]["value"] = 50;
    // Copies the first equipment entry to keep its other fields valid and changes the name. This
    // needs the fixture's document to have at least one equipment entry.
    Json shieldEntry = document["equipments"][0];
    shieldEntry["name"] = "Shield";
    Json bagEntry = shieldEntry;
    bagEntry["name"] = "Bag";
    bagEntry["placement"] = "LEFT_HAND";
    document["equipments"] = Json::array({shieldEntry, bagEntry});
    // A fatal assertion needs a function that returns void, which is why this helper gives no
    // result back.
    ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));
    // Done last, after the document has loaded, so the type is not pointed at a name the store
    // does not know.
    type->configUnitName = name;
  }

  // A unit spawned in play on the running server and assembled; its skills start next frame.
  CountingUnit* SpawnAssembled(engine::Vector3 at = {0.f, 0.f, 0.f}) {
    // Spawns first and then steps until the unit is assembled. A null result means that either
    // part failed, so callers assert on it before use.
    CountingUnit* unit = Spawn(at);
    return unit != nullptr && AssembleAll({unit}) ? unit : nullptr;
  }
  // The same, switched on.
  CountingUnit* SpawnInPlay(engine::Vector3 at = {0.f, 0.f, 0.f}) {
    CountingUnit* unit = SpawnAssembled(at);
    // One frame starts the skills, so a test that goes on from here finds them set up, while
    // SpawnAssembled lets it watch that first step itself.
    if (unit != nullptr) StepFrames(1, kFrame);
    return unit;
  }

  // Looks on the script root, where the skills live, and gives null when the unit has none. A base
  // type also finds a derived skill: asking for Death returns the Death_Animated of a spawner.
  template <class T>
  static T* SkillOf(UniUnit::Unit& unit) {
    return unit.scriptRoot ? unit.scriptRoot->GetComponent<T>() : nullptr;
  }
  // The unit's animated death, counting its deaths into `deaths`; null without one.
  static UniUnit::Death_Animated* CountedDeath(UniUnit::Unit& unit, const std::shared_ptr<int>& deaths) {
    auto* death = SkillOf<UniUnit::Death_Animated>(unit);
    // The listener holds the counter by value, so it stays valid when the event is raised after
    // the test body has ended.
    if (death != nullptr) death->onDeath.Add([deaths] { ++*deaths; });
    return death;
  }
  static engine::Transform* BodyOf(UniUnit::Unit& unit) {
    UniUnit::SkinController* skins = unit.skinController();
    // Null while there is no skin controller or its skin is not there yet, so tests assert on the
    // result before reading the scale.
    return skins != nullptr && skins->skin() != nullptr ? skins->skin()->transform() : nullptr;
  }
  // The live effects "puff" in the scene.
  static std::vector<engine::GameObject*> Puffs() {
    // The effect template made in the constructor is not counted: tests expect an empty result
    // while it exists.
    std::vector<engine::GameObject*> found;
    for (UniUnit::UnitItem* item : engine::FindObjectsOfType<UniUnit::UnitItem>()) {
      if (item->itemName == "puff") found.push_back(item->gameObject());
    }
    return found;
  }

  std::shared_ptr<UniUnit::UnitSkillList> skillList = std::make_shared<UniUnit::UnitSkillList>();
  std::shared_ptr<UniUnit::UnitEquipmentList> equipmentList = std::make_shared<UniUnit::UnitEquipmentList>();
  std::shared_ptr<UniUnit::UnitFXList> fxList = std::make_shared<UniUnit::UnitFXList>();
  // The tests depend on the parameters, since the death is checked through the "Death" bool. The
  // one state is Idle, so no transition takes part in the check.
  std::shared_ptr<engine::AnimatorController> humanoid = engine::AnimatorController::FromJson(
      R"({"parameters": [{"name": "Death", "type": "bool"}, {"name": "Defence", "type": "bool"},
                         {"name": "JumpType", "type": "int"}],
          "clips": [{"name": "idle", "length": 1, "loop": true}],
          "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "idle"}]}]})",
      "humanoid_rig");
  UniUnit::UnitAnimationsPack idlePack{"idle_a"};
  UniUnit::UnitAnimationsPackList animationList;
};

// Describes a birth that grows the body from 0.2 to 1.5 in one second and shows "puff". nlohmann
// reads a list of pairs that begin with strings as an object, so this becomes one skill entry. The
// easing is a parameter so a test can also pass a name that does not exist.
Json BornEntry(const std::string& easing = "linear") {
  return {{"name", "Born"},   {"duration", 1},         {"start_scale", 0.2},
          {"end_scale", 1.5}, {"easing_type", easing}, {"fx_name", "puff"}};
}

// Birth ---------------------------------------------------------------------------------------

TEST_F(LifeSkillsTest, TheBodyGrowsAfterItsDelayAndTheBirthEndsHalfASecondAfterTheGrowth) {
  // The birth's clock starts at the step that clears canBorn. With a duration of 1 the birth is
  // still on at 1.5 s and over at 1.75 s, so it ends once the time is past the duration plus half
  // a second.
  StoreUnit(Json::array({BornEntry(), {{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  auto* born = SkillOf<UniUnit::BornScale>(*unit);
  ASSERT_NE(born, nullptr);
  engine::Transform* body = BodyOf(*unit);
  ASSERT_NE(body, nullptr);
  // Drops what spawning and assembling logged, so the counts of "Born end" and of errors below
  // belong to the birth alone.
  logs().Clear();

  // The first step in play starts the growth from the start scale, with the birth effect.
  ASSERT_TRUE(StepUntil([&] { return !born->canBorn(); }, 4, kFrame));
  EXPECT_EQ(born->easingType, engine::EaseType::linear);
  EXPECT_TRUE(born->inBornNow());
  EXPECT_TRUE(unit->inBornNow());
  EXPECT_EQ(body->localScale(), engine::Vector3(0.2f));
  ASSERT_EQ(Puffs().size(), 1u);

  StepFrames(1, kFrame);  // 0.25 s: still inside the delay
  EXPECT_EQ(body->localScale(), engine::Vector3(0.2f));
  StepFrames(3, kFrame);  // 1.0 s: half grown
  // Checked between bounds rather than against a value, so the test shows that growth is under way
  // without fixing the exact point on the curve.
  EXPECT_GT(body->localScale().x, 0.2f);
  EXPECT_LT(body->localScale().x, 1.5f);
  StepFrames(2, kFrame);  // 1.5 s: still being born until past that
  EXPECT_TRUE(unit->inBornNow());
  EXPECT_FALSE(HasLog(engine::LogType::Log, "Born end"));

  StepFrames(1, kFrame);  // 1.75 s
  EXPECT_FALSE(born->inBornNow());
  EXPECT_FALSE(unit->inBornNow());
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Born end"), 1);
  EXPECT_EQ(body->localScale(), engine::Vector3(1.5f));
  EXPECT_EQ(Puffs().size(), 1u);
  // Seven frames have passed, so twelve more make 19 x 0.25 = 4.75 s. The two frames after that
  // reach 5.25 s and step over exactly 5 s, which leaves the behaviour on the limit itself open.
  StepFrames(12, kFrame);  // 4.75 s
  EXPECT_EQ(Puffs().size(), 1u);
  StepFrames(2, kFrame);
  EXPECT_TRUE(Puffs().empty()) << "the effect is gone 5 s after the birth";
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Born end"), 1);
  EXPECT_EQ(body->localScale(), engine::Vector3(1.5f));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Follows one unit through parking, a first life with its growth, parking again and a second life.
// The growth belongs to the first time in play, not to each activation.
TEST_F(LifeSkillsTest, AUnitBackFromThePoolDoesNotGrowAgain) {
  StoreUnit(Json::array({BornEntry("easeOutBack"), {{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  // Made for the pool: parked at once, so its first life is its first time in play.
  CountingUnit* unit = Spawn();
  ASSERT_NE(unit, nullptr);
  // Parked before it is assembled, so that its skills are set up on a unit that is not in play and
  // the birth cannot begin early.
  unit->Deactivate();
  ASSERT_TRUE(AssembleAll({unit}));
  StepFrames(4, kFrame);
  auto* born = SkillOf<UniUnit::BornScale>(*unit);
  ASSERT_NE(born, nullptr);
  EXPECT_FALSE(unit->inBornNow()) << "parked: not being born";
  // Frames spent parked must not use up the birth, or the first activation would show a body that
  // does not grow.
  EXPECT_TRUE(born->canBorn());

  unit->Activate({1.f, 0.f, 1.f}, engine::math::Identity(), true);
  StepFrames(2, kFrame);
  EXPECT_EQ(born->easingType, engine::EaseType::easeOutBack);
  EXPECT_TRUE(unit->inBornNow());
  // Twenty frames allow 5 s, well beyond the 1.5 s that this birth has to pass.
  ASSERT_TRUE(StepUntil([&] { return !unit->inBornNow(); }, 20, kFrame));
  engine::Transform* body = BodyOf(*unit);
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->localScale().x, 1.5f);

  unit->Deactivate();
  StepFrames(2, kFrame);
  // A scale that is neither the start 0.2 nor the end 1.5, so a write by either the growth or its
  // end would be seen.
  body->SetLocalScale(engine::Vector3(0.7f));  // a second growth would start from 0.2
  unit->Activate({2.f, 0.f, 2.f}, engine::math::Identity(), true);
  // Twelve frames are 3 s, longer than a whole birth, so a growth that started late would also be
  // caught.
  for (int i = 0; i < 12; ++i) {
    StepFrames(1, kFrame);
    EXPECT_FALSE(unit->inBornNow()) << "frame " << i;
    EXPECT_EQ(body->localScale(), engine::Vector3(0.7f)) << "frame " << i;
  }
}

// A birth that is over is passed over; parking wakes it, and the next life's first step ends the
// birth again at once, as it did when every step ran.
TEST_F(LifeSkillsTest, AnEndedBirthSleepsUntilParkedAndEachLifeEndsItOnItsFirstStep) {
  StoreUnit(Json::array({BornEntry(), {{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  auto* born = SkillOf<UniUnit::BornScale>(*unit);
  ASSERT_NE(born, nullptr);
  ASSERT_TRUE(StepUntil([&] { return !born->canBorn(); }, 4, kFrame));
  ASSERT_TRUE(StepUntil([&] { return !born->inBornNow(); }, 20, kFrame));
  // The birth has just ended on the previous step; the skill is expected to sleep one frame later,
  // not on the ending step itself.
  StepFrames(1, kFrame);
  EXPECT_TRUE(born->asleep());
  EXPECT_FALSE(born->isReady);

  unit->Deactivate();
  // Parked frames are what wake the skill and make it ready again, so activating without them
  // would not test the same path.
  StepFrames(2, kFrame);
  EXPECT_FALSE(born->asleep());
  EXPECT_TRUE(born->isReady);
  // Read after parking and before the activation, so that the one extra line can come only from
  // the new life's first step.
  const int ends = logs().Count(engine::LogType::Log, "Born end");
  unit->Activate({1.f, 0.f, 1.f}, engine::math::Identity(), true);
  ASSERT_TRUE(StepUntil([&] { return !born->isReady; }, 4, kFrame));
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Born end"), ends + 1);
  StepFrames(1, kFrame);
  EXPECT_TRUE(born->asleep());
}

// The whole birth lasts 0.25 + 0.5 = 0.75 s here, while the step that starts it is 1 s long. The
// birth must neither end within that step nor stay open afterwards.
TEST_F(LifeSkillsTest, AFirstStepLongerThanTheWholeBirthStillEndsIt) {
  Json entry = BornEntry();
  entry["duration"] = 0.25;
  StoreUnit(Json::array({entry, {{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  auto* born = SkillOf<UniUnit::BornScale>(*unit);
  ASSERT_NE(born, nullptr);
  // The engine limits how long a frame may count. The limit is raised to 1 s so that the long
  // frame below is not shortened.
  engine::Time::SetMaximumDeltaTime(1.f);
  ASSERT_TRUE(StepUntil([&] { return !born->canBorn(); }, 4, 1.f));  // a hitch: 1 s frames
  // The length of the starting frame does not count towards the birth; if it did, 1 s would
  // already be past the 0.75 s.
  EXPECT_TRUE(unit->inBornNow());
  // Three frames reach exactly 0.75 s, where the birth is still on; the fourth takes it to 1 s and
  // ends it.
  StepFrames(3, kFrame);  // 0.75 s: not past it
  EXPECT_TRUE(unit->inBornNow());
  StepFrames(1, kFrame);
  EXPECT_FALSE(unit->inBornNow());
}

// The document itself loads, and the mistake is reported when the skill reads its keys. The birth
// is then not started, so other code that waits for inBornNow to turn false is not held up.
TEST_F(LifeSkillsTest, AnUnknownEasingStopsTheBirthsSetUpAtThatKeyAndHoldsNoUnitInItsBirth) {
  StoreUnit(Json::array({BornEntry("easeOutWobble"), {{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnInPlay();
  ASSERT_NE(unit, nullptr);
  StepFrames(4, kFrame);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "key \"easing_type\" is \"easeOutWobble\", not an easing name"), 1);
  EXPECT_FALSE(unit->inBornNow());
  engine::Transform* body = BodyOf(*unit);
  ASSERT_NE(body, nullptr);
  // The value 1.2 differs from the entry's 0.2 and 1.5, which shows that neither end of the growth
  // was applied.
  EXPECT_EQ(body->localScale(), engine::Vector3(1.2f)) << "the skin keeps its document scale: no growth";
  EXPECT_TRUE(Puffs().empty());
}

// Death ---------------------------------------------------------------------------------------

TEST_F(LifeSkillsTest, AnAnimatedDeathPlaysTheDeathAnimationOnceCarriedOut) {
  // The braces are the list, the entry object and its key with value. Json::array keeps the outer
  // list an array, as nlohmann would otherwise be free to read a list of pairs as an object.
  StoreUnit(Json::array({{{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnInPlay();
  ASSERT_NE(unit, nullptr);
  auto deaths = Counter();
  UniUnit::Death_Animated* death = CountedDeath(*unit, deaths);
  ASSERT_NE(death, nullptr);
  engine::Animator* animator = unit->animationController()->mainAnimator.get();
  ASSERT_NE(animator, nullptr);
  EXPECT_FALSE(animator->GetBool("Death"));
  EXPECT_FALSE(death->isDead());

  // Full armour: the finishing hit goes through it.
  ASSERT_FLOAT_EQ(unit->healthController()->CurrentArmor, 50.f);
  // Runs the whole path with no frame in between: the hit takes the health to zero, the health
  // raises its death event, the AI hands the impact to the skill and activates it, and the skill
  // raises onDeath.
  death->FinishHim();
  EXPECT_FALSE(unit->healthController()->IsAlive());
  EXPECT_TRUE(death->isDead());
  // One and not two: the AI's last handler has to notice a death that was already carried out.
  EXPECT_EQ(*deaths, 1);
  EXPECT_TRUE(animator->GetBool("Death"));
  EXPECT_TRUE(death->impact().AttackerID.empty());
  EXPECT_FLOAT_EQ(death->impact().DamageArmorK, 1.f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Activates the effect death on the client's copy and the server's copy separately, to tell what a
// peer shows from what the server decides.
TEST_F(LifeSkillsTest, AnEffectDeathShowsOnEveryPeerAndOnlyTheServerRemovesTheUnit) {
  StoreUnit(Json::array({{{"name", "DeathFX"}, {"fx_name", "puff"}}}));
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {3.f, 0.f, 4.f});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(2, kFrame);
  // A Ref turns false once its unit is destroyed. The raw pointers in the list would dangle after
  // the removal that this test waits for.
  engine::Ref<CountingUnit> onServer(units[0]);
  engine::Ref<CountingUnit> onClient(units[1]);

  // The client's copy shows its effect a metre up and keeps the unit: removal is the server's.
  SkillOf<UniUnit::Death_FX>(*onClient)->ActivateSkill();
  std::vector<engine::GameObject*> puffs = Puffs();
  ASSERT_EQ(puffs.size(), 1u);
  EXPECT_EQ(puffs[0]->transform()->position(), onClient->scriptRoot->transform()->position() + engine::math::Up());
  // One second during which the client's copy must remain. The missing warning below shows that
  // the client did not even ask for the removal.
  StepFrames(4, kFrame);
  EXPECT_TRUE(onClient);
  EXPECT_FALSE(HasLog(engine::LogType::Warning, "is destroyed only by the server"));

  SkillOf<UniUnit::Death_FX>(*onServer)->ActivateSkill();
  // One effect per copy: the client's from before, still alive, and the one the server has just
  // shown.
  EXPECT_EQ(Puffs().size(), 2u);
  // A single wait covers both copies, since removing the unit on the server has to take the
  // client's copy with it.
  ASSERT_TRUE(StepUntil([&] { return !onServer && !onClient; }, 20, kFrame)) << "removed from the match";
  EXPECT_EQ(Puffs().size(), 2u) << "the effects outlive the unit";
  // Six seconds at most, so the effects must clear themselves although the unit that showed them
  // no longer exists.
  ASSERT_TRUE(StepUntil([&] { return Puffs().empty(); }, 24, kFrame));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The warning comes while the skill is set up, before the death is activated. The activation must
// then do without the effect and still carry out the removal.
TEST_F(LifeSkillsTest, AnEffectTheListLacksIsNamedOnceAndTheDeathStillRemovesTheUnit) {
  StoreUnit(Json::array({{{"name", "DeathFX"}, {"fx_name", "smoke"}}}));
  [[maybe_unused]] Peer server = StartServer();
  // Wrapped at once, because the unit is destroyed before the test ends and the Ref is what the
  // wait below looks at.
  engine::Ref<CountingUnit> unit(SpawnInPlay());
  ASSERT_TRUE(unit);
  StepFrames(1, kFrame);
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "effect \"smoke\" is not in the unit's effect list"), 1);
  SkillOf<UniUnit::Death_FX>(*unit)->ActivateSkill();
  EXPECT_TRUE(Puffs().empty());
  EXPECT_TRUE(StepUntil([&] { return !unit; }, 8, kFrame));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Goes through four lives of one pooled unit. The first and the last let the ragdoll settle, the
// second is parked half a second after its death, and the third checks that nothing of the second
// is left running.
TEST_F(LifeSkillsTest, ARagdollDeathThrowsTheRagdollAndSwitchesItsCollidersOffAfterThreeSeconds) {
  StoreUnit(Json::array({{{"name", "DeathRagdoll"}}}));
  [[maybe_unused]] Peer host = StartHost();
  CountingUnit* unit = SpawnInPlay();
  ASSERT_NE(unit, nullptr);
  UniUnit::RagdollController* ragdoll = unit->skinController()->ragdollController();
  ASSERT_NE(ragdoll, nullptr);
  ASSERT_NE(ragdoll->ragdollObject(), nullptr);
  ASSERT_EQ(ragdoll->colliderList().size(), 1u);
  // Taken once and used for the later lives too, so the checks follow the same collider through
  // parking and activation.
  engine::Collider* collider = ragdoll->colliderList()[0].get();
  auto* death = SkillOf<UniUnit::Death_Ragdolled>(*unit);
  ASSERT_NE(death, nullptr);

  // Dies and checks both sides of the 3 s limit: 11 frames are 2.75 s with the collider still
  // solid, two more make 3.25 s with it turned into a trigger. The ragdoll replaces the body at
  // the death itself, before a frame is stepped.
  auto dieAndCheck = [&] {
    death->FinishHim();
    EXPECT_TRUE(ragdoll->ragdollObject()->activeSelf());
    EXPECT_FALSE(BodyOf(*unit)->gameObject()->activeSelf());
    StepFrames(11, kFrame);  // 2.75 s
    EXPECT_FALSE(collider->isTrigger());
    StepFrames(2, kFrame);  // 3.25 s
    EXPECT_TRUE(collider->isTrigger());
  };
  dieAndCheck();

  // Parked before its ragdoll settles: the next life's ragdoll keeps solid colliders.
  unit->Deactivate();
  StepFrames(1, kFrame);
  unit->Activate({0.f, 0.f, 0.f}, engine::math::Identity(), true);
  StepFrames(2, kFrame);
  death->FinishHim();
  // Half a second after the death, well short of the 3 s, so the settling is still pending when
  // the unit is parked.
  StepFrames(2, kFrame);
  unit->Deactivate();
  StepFrames(1, kFrame);
  unit->Activate({0.f, 0.f, 0.f}, engine::math::Identity(), true);
  StepFrames(2, kFrame);
  ASSERT_TRUE(unit->Alive());
  EXPECT_FALSE(collider->isTrigger());
  // With the five frames before it, 21 frames or 5.25 s have passed since that death. A settling
  // routine that survived the parking would have switched the collider by now.
  StepFrames(16, kFrame);
  EXPECT_FALSE(collider->isTrigger()) << "the parked unit's settling routine ended with its life";
  dieAndCheck();
}

// Covers a time limit given by the document, with no kill from outside. The same unit is used for
// two lives to show that the limit is restored, not continued.
TEST_F(LifeSkillsTest, TheLifeTimeCarriesTheDeathOutOnceAndEveryLifeGetsItWhole) {
  StoreUnit(Json::array({{{"name", "Death"}, {"life_time", 1}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  auto deaths = Counter();
  UniUnit::Death_Animated* death = CountedDeath(*unit, deaths);
  ASSERT_NE(death, nullptr);
  // The life time comes from the document, so it can be read only once the skill has been set up.
  ASSERT_TRUE(StepUntil([&] { return death->isInitialized(); }, 4, kFrame));
  EXPECT_FLOAT_EQ(death->maxLifeTime(), 1.f);

  // The wait above may take one to four frames, and the time is already running by then. Setting
  // it again makes the frame counts below exact.
  death->SetLifeTime(1.f);  // from a known frame on
  StepFrames(4, kFrame);    // exactly 1 s: not past it yet
  EXPECT_EQ(*deaths, 0);
  StepFrames(1, kFrame);
  EXPECT_EQ(*deaths, 1);
  StepFrames(12, kFrame);
  EXPECT_EQ(*deaths, 1) << "the timer fires once";

  // The next life is given the whole life time again.
  unit->Deactivate();
  StepFrames(1, kFrame);
  EXPECT_FLOAT_EQ(death->lifeTime(), 1.f);
  unit->Activate({0.f, 0.f, 0.f}, engine::math::Identity(), true);
  // Three frames are 0.75 s, so the second death must not have come yet. The wait after it allows
  // another second.
  StepFrames(3, kFrame);
  EXPECT_EQ(*deaths, 1);
  ASSERT_TRUE(StepUntil([&] { return *deaths == 2; }, 4, kFrame));
  StepFrames(12, kFrame);
  EXPECT_EQ(*deaths, 2);
}

// A death with nothing to time is passed over by the skills' step; arming it between two frames
// counts its life time from the next frame, as if it had been stepped all along.
TEST_F(LifeSkillsTest, ALifeTimeArmedOnAnIdleDeathCountsFromTheNextFrame) {
  // No life time in the entry, so the skill falls asleep after its set-up. This is the state from
  // which the timer gets armed by hand.
  StoreUnit(Json::array({{{"name", "Death"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnAssembled();
  ASSERT_NE(unit, nullptr);
  auto deaths = Counter();
  UniUnit::Death_Animated* death = CountedDeath(*unit, deaths);
  ASSERT_NE(death, nullptr);
  ASSERT_TRUE(StepUntil([&] { return death->asleep(); }, 8, kFrame));

  death->SetLifeTime(1.f);
  // Setting the time wakes the skill immediately. If waking took a frame, the four steps below
  // would count 0.75 s and not 1 s.
  EXPECT_FALSE(death->asleep());
  StepFrames(4, kFrame);  // exactly 1 s: not past it yet
  EXPECT_EQ(*deaths, 0);
  // The time counts down 1, 0.75, 0.5, 0.25, 0 and zero does not yet fire. The next frame takes it
  // below zero and the death is carried out.
  EXPECT_FLOAT_EQ(death->lifeTime(), 0.f);
  StepFrames(1, kFrame);
  EXPECT_EQ(*deaths, 1);
  StepFrames(1, kFrame);
  EXPECT_TRUE(death->asleep()) << "fired: nothing to time until the next life";
}

// Two death skills sit on one unit, so a faulty entry can be compared with a sound one. The error
// in the second must not affect the first or remove the unit.
TEST_F(LifeSkillsTest, ADeathWithoutLifeTimeWaitsForTheKillAndABadLifeTimeStopsItsSetUp) {
  StoreUnit(Json::array({{{"name", "Death"}}, {{"name", "DeathFX"}, {"life_time", "soon"}, {"fx_name", "puff"}}}));
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* unit = SpawnInPlay();
  ASSERT_NE(unit, nullptr);
  auto* animated = SkillOf<UniUnit::Death_Animated>(*unit);
  auto* effect = SkillOf<UniUnit::Death_FX>(*unit);
  ASSERT_NE(animated, nullptr);
  ASSERT_NE(effect, nullptr);
  // The value -1 stands for no life time. The faulty entry below ends with the same value and
  // therefore has no timer either.
  EXPECT_FLOAT_EQ(animated->maxLifeTime(), -1.f);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "key \"life_time\" is \"soon\", not a number"), 1);
  EXPECT_FLOAT_EQ(effect->maxLifeTime(), -1.f);
  // Ten seconds, long enough to show that neither skill starts a death without a kill.
  StepFrames(40, kFrame);
  EXPECT_FALSE(animated->isDead());
  EXPECT_TRUE(Puffs().empty());
  EXPECT_NE(unit->gameObject(), nullptr);
}

// Defence -------------------------------------------------------------------------------------

Json DefenceEntry(const std::string& equipment) {
  // The block lasts 1 s and the cooldown 0.5 s. The equipment name is left to the caller, which is
  // how the tests reach a shield, something that is no weapon and something the unit lacks.
  return {{"name", "Defence"}, {"priority", 3}, {"culldown", 0.5}, {"duration", 1}, {"equipment", equipment}};
}

// Checks the block from four sides at once: the calls on the weapon, the skill's own state, the
// flag on the skin and the completion event that the AI waits for.
TEST_F(LifeSkillsTest, TheDefenceBlocksForItsDurationAndASecondActivationDoesNotBlockTwice) {
  StoreUnit(Json::array({DefenceEntry("Shield"), {{"name", "Death"}}}));
  [[maybe_unused]] Peer host = StartHost();  // a peer that shows the skin's effects
  CountingUnit* unit = SpawnInPlay();
  ASSERT_NE(unit, nullptr);
  auto* body = BodyOf(*unit)->GetComponentInChildren<engine::Renderer>();
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->material(), nullptr);
  EXPECT_FLOAT_EQ(body->material()->GetFloat("_Shield"), 0.f);
  auto* defence = SkillOf<UniUnit::Defence>(*unit);
  ASSERT_NE(defence, nullptr);
  EXPECT_EQ(defence->priority, 3);
  EXPECT_TRUE(defence->isReady);
  auto completions = Counter();
  defence->onActionComplete.Add([completions](UniUnit::Skill*) { ++*completions; });
  logs().Clear();
  calls().clear();

  defence->ActivateSkill();
  EXPECT_EQ(calls(), std::vector<std::string>{"block"});
  EXPECT_TRUE(defence->inBlockNow());
  ASSERT_NE(defence->blockingWeapon(), nullptr);
  // The skill must use the weapon this unit carries, not the template it was copied from.
  EXPECT_EQ(defence->blockingWeapon(), unit->equipmentController()->GetEquipment("Shield"));
  EXPECT_FLOAT_EQ(body->material()->GetFloat("_Shield"), 1.f);

  StepFrames(2, kFrame);
  // Activated again 0.5 s into the block. The four frames that follow end 1.5 s after the first
  // activation, so a duration that had not been restarted would already be over.
  defence->ActivateSkill();  // while blocking: the duration starts again, the block stays one
  EXPECT_EQ(calls(), std::vector<std::string>{"block"});
  StepFrames(4, kFrame);  // 1 s after the second activation: not past it
  EXPECT_TRUE(defence->inBlockNow());
  EXPECT_EQ(*completions, 0);
  // The fifth frame after the second activation, 1.25 s, is the first one past the duration.
  // Unblocking, completion and the end of the skin effect are all due in this step.
  StepFrames(1, kFrame);
  EXPECT_FALSE(defence->inBlockNow());
  EXPECT_EQ(defence->blockingWeapon(), nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"block", "unblock"}));
  EXPECT_EQ(*completions, 1);
  EXPECT_EQ(logs().Count(engine::LogType::Log, "Defence end"), 1);
  EXPECT_FLOAT_EQ(body->material()->GetFloat("_Shield"), 0.f);
  EXPECT_FALSE(defence->isReady);
  // Three frames are 0.75 s, past the cooldown of 0.5 s that began with the end of the block.
  StepFrames(3, kFrame);
  EXPECT_TRUE(defence->isReady) << "cooled down";

  defence->ActivateSkill();
  EXPECT_EQ(calls(), (std::vector<std::string>{"block", "unblock", "block"}));
  // Neither count can be negative, so a sum of zero means there were no errors and no such
  // warnings.
  EXPECT_EQ(logs().ErrorCount() + logs().Count(engine::LogType::Warning, "blocks nothing"), 0);
}

// Lacking a weapon must not stop the skill from running its course, or an AI that waits for the
// completion would be stuck. Both units are spawned first and then tried in turn.
TEST_F(LifeSkillsTest, ADefenceWithoutItsWeaponRunsItsDurationBlockingNothingAndWarnsOnce) {
  struct Case {
    std::string equipment;
    std::string why;
  };
  const std::vector<Case> cases = {{"Bag", "not a weapon"}, {"Sword", "missing"}};
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> units;
  for (const Case& c : cases) {
    // The equipment name doubles as the suffix, so the second unit gets its own document and not
    // the one stored for the first.
    StoreUnit(Json::array({DefenceEntry(c.equipment), {{"name", "Death"}}}), c.equipment);
    units.push_back(SpawnInPlay());
    ASSERT_NE(units.back(), nullptr);
  }
  StepFrames(1, kFrame);
  calls().clear();
  // Cleared after both units are set up, so the warning counted below has to come from the
  // activations.
  logs().Clear();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].equipment);
    auto* defence = SkillOf<UniUnit::Defence>(*units[i]);
    ASSERT_NE(defence, nullptr);
    auto completions = Counter();
    defence->onActionComplete.Add([completions](UniUnit::Skill*) { ++*completions; });
    // Two rounds, because a warning that came with each activation would pass a test with one.
    for (int round = 0; round < 2; ++round) {
      defence->ActivateSkill();
      EXPECT_TRUE(defence->activeNow);
      EXPECT_EQ(defence->blockingWeapon(), nullptr);
      StepFrames(4, kFrame);
      EXPECT_TRUE(defence->activeNow);
      StepFrames(1, kFrame);
      EXPECT_FALSE(defence->activeNow);
      EXPECT_EQ(*completions, round + 1) << "the AI gets its end";
      // Waits out the 0.5 s cooldown so that the next round starts with a skill that is ready.
      StepFrames(3, kFrame);
    }
    EXPECT_EQ(logs().Count(engine::LogType::Warning, "equipment \"" + cases[i].equipment + "\" is " + cases[i].why), 1);
  }
  // The call list is shared by the shields of both units. Being empty, it also shows that the
  // skill did not fall back on the shield that they do carry.
  EXPECT_TRUE(calls().empty());
}

// Generation ----------------------------------------------------------------------------------

// A spawner unit with a search and a generation skill, and the type of the children it spawns,
// whose units die as the AI makes them (through their death skill).
class GenerationTest : public LifeSkillsTest {
 protected:
  GenerationTest() {
    childTemplate = MakeTemplate("Child");
    childType->unitTemplate = childTemplate;
    // The member is initialised where it is declared, so it already has its value in this
    // constructor body.
    childType->configUnitName = childName;
    Json child = unitframeworktest::UnitDocument(childName);
    // Children carry no equipment and have a death as their single skill, so what they do in the
    // scene comes down to being spawned and being finished.
    child["equipments"] = Json::array();
    child["skills"] = Json::array({{{"name", "Death"}}});
    // An EXPECT because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(child.dump()));
    spawnable->unitTemplates.emplace_back(childType.get());
    commonData->unitList = spawnable.get();
  }

  void StoreSpawner(int maxCount, float activateDistance, bool killAll, const std::string& unitToSpawn = "",
                    const std::string& suffix = "") {
    // Writes just the minimum of the spawn radius, and the skill then takes the same value as its
    // maximum. "unit_name" holds the child's document name, not the type's own name "ChildType",
    // and an empty argument selects that child.
    StoreUnit(Json::array({{{"name", "Search"}},
                           {{"name", "Spawner"},
                            {"culldown", 1},
                            {"spawn_radius_min", 4},
                            {"activate_distance", activateDistance},
                            {"max_count", maxCount},
                            {"kill_all_at_death", killAll},
                            {"unit_name", unitToSpawn.empty() ? childName : unitToSpawn}},
                           {{"name", "Death"}}}),
              suffix);
  }

  // A player's receiver (another side) at that point.
  engine::GameObject* Enemy(engine::Vector3 at) {
    // Being on another side makes it an enemy. It has no hit points, and the spawner's search
    // takes it as a target all the same.
    engine::GameObject* player = engine::GameObject::Create("Player");
    player->transform()->SetPosition(at);
    player->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    return player;
  }

  // A spawner in play at `at` (on the running server), its enemy 6 m away.
  CountingUnit* SpawnerAt(engine::Vector3 at, int maxCount, float activateDistance, bool killAll,
                          const std::string& unitToSpawn = "", const std::string& suffix = "") {
    // The document and the enemy are in place before the spawn, so the skill sees its target from
    // its first step. Callers that make several spawners must pass a suffix per spawner.
    StoreSpawner(maxCount, activateDistance, killAll, unitToSpawn, suffix);
    Enemy(at + engine::Vector3(0.f, 0.f, 6.f));
    return SpawnInPlay(at);
  }

  // Steps until `count` more children than `spawned` have assembled; `spawned` is the new count.
  bool SpawnUntil(int& spawned, int count) {
    // Computed before stepping, because the wait below overwrites the variable it is taken from.
    // The caller has to pass the current count, or the target is wrong.
    const int target = spawned + count;
    return StepUntil(
        [&] {
          spawned = ChildCount();
          return spawned >= target;
        },
        40, kFrame);
  }
  // The children made so far on this process, on every peer.
  int ChildCount() const {
    // Goes through the units of this process, so with a server and a client one spawn counts
    // twice. Finished children count as long as they remain in the scene.
    int count = 0;
    for (UniUnit::Unit* unit : UniUnit::Unit::all()) {
      if (unit->gameObject()->name() == childName) ++count;
    }
    return count;
  }
  std::string childName = unitframeworktest::TestUnitName("Child");
  engine::GameObject* childTemplate = nullptr;
  std::shared_ptr<UniUnit::UnitType> childType = std::make_shared<UniUnit::UnitType>("ChildType");
  std::shared_ptr<UniUnit::SpawnableUnitList> spawnable = std::make_shared<UniUnit::SpawnableUnitList>();
};

// With a limit of two, the third spawn must make room by finishing the first child. The list is in
// order of spawning, so the oldest is at the front and the second moves up.
TEST_F(GenerationTest, ThirdSpawnFinishesTheOldestWhichLeavesTheListAtItsDeath) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* spawner = SpawnerAt({0.f, 0.f, 0.f}, 2, 10.f, false);
  ASSERT_NE(spawner, nullptr);
  auto* generation = SkillOf<UniUnit::Generation>(*spawner);
  ASSERT_NE(generation, nullptr);
  EXPECT_FLOAT_EQ(generation->spawnRadMin(), 4.f);
  EXPECT_FLOAT_EQ(generation->spawnRadMax(), 4.f);
  EXPECT_EQ(generation->spawner(), childType.get());

  int spawned = 0;
  ASSERT_TRUE(SpawnUntil(spawned, 2));
  ASSERT_EQ(generation->spawnedUnits().size(), 2u);
  // Copied out of the list now, because the oldest child's entry is removed when it dies and its
  // state is still checked afterwards.
  const engine::Ref<engine::GameObject> oldest = generation->spawnedUnits()[0];
  const engine::Ref<engine::GameObject> second = generation->spawnedUnits()[1];
  for (const auto& child : {oldest, second}) {
    // Minimum and maximum radius are both 4, so the distance is fixed while the direction is left
    // open. The tolerance allows for rounding in the position.
    EXPECT_NEAR(glm::distance(child->transform()->position(), spawner->scriptRoot->transform()->position()), 4.f,
                1e-4f);
  }
  // A child's death skill exists only after it is assembled, so the listener below cannot be added
  // earlier.
  ASSERT_TRUE(StepUntil(
      [&] {
        return oldest->GetComponent<UniUnit::Unit>()->Initialized() &&
               second->GetComponent<UniUnit::Unit>()->Initialized();
      },
      20, kFrame));
  auto* oldestDeath = SkillOf<UniUnit::Death>(*oldest->GetComponent<UniUnit::Unit>());
  ASSERT_NE(oldestDeath, nullptr);
  auto oldestDeaths = Counter();
  oldestDeath->onDeath.Add([oldestDeaths] { ++*oldestDeaths; });

  // Up to ten seconds, which leaves room for the 1 s cooldown between two spawns.
  ASSERT_TRUE(SpawnUntil(spawned, 1));
  EXPECT_EQ(*oldestDeaths, 1);
  EXPECT_FALSE(oldest->GetComponent<UniUnit::Unit>()->Alive()) << "finished through its hit points";
  EXPECT_EQ(generation->spawnedUnits().size(), 2u);
  EXPECT_EQ(generation->spawnedUnits()[0], second);
  EXPECT_TRUE(oldest) << "it dies in the scene, and is not destroyed behind its death";
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// Three spawners differ only in their activation distance. With the enemy at 6 m, 5 and 6 give no
// spawn and 6.5 does, which fixes the comparison as strictly less.
TEST_F(GenerationTest, NoEnemyCloserThanTheActivateDistanceMeansNoSpawn) {
  struct Case {
    float activateDistance;
    bool spawns;
  };
  // Each spawner has its enemy 6 m away, and the spawners are far apart: the enemy must be
  // strictly closer than the distance.
  const std::vector<Case> cases = {{5.f, false}, {6.f, false}, {6.5f, true}};
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> spawners;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Spacing of 100 m keeps a neighbour's enemy far outside the largest distance of 6.5, so a
    // spawner can react to its own enemy alone.
    const engine::Vector3 at{100.f * static_cast<float>(i), 0.f, 0.f};
    spawners.push_back(SpawnerAt(at, 3, cases[i].activateDistance, false, "", std::to_string(i)));
    ASSERT_NE(spawners.back(), nullptr);
  }
  // Three seconds, so the spawner that may spawn has had time for its first child.
  StepFrames(12, kFrame);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].activateDistance);
    EXPECT_EQ(SkillOf<UniUnit::Generation>(*spawners[i])->spawnedUnits().empty(), !cases[i].spawns);
  }
}

// The limit of five is not reached by three children, so the deaths seen here come from the
// spawner's death and not from making room.
TEST_F(GenerationTest, TheSpawnersDeathFinishesItsChildrenNewestFirstAndEndsTheSpawning) {
  [[maybe_unused]] Peer server = StartServer();
  CountingUnit* spawner = SpawnerAt({0.f, 0.f, 0.f}, 5, 10.f, true);
  ASSERT_NE(spawner, nullptr);
  auto* generation = SkillOf<UniUnit::Generation>(*spawner);
  ASSERT_NE(generation, nullptr);
  int spawned = 0;
  ASSERT_TRUE(SpawnUntil(spawned, 3));
  StepFrames(2, kFrame);
  // A copy, because the skill empties its own list while the children are being finished.
  std::vector<engine::Ref<engine::GameObject>> children = generation->spawnedUnits();
  ASSERT_EQ(children.size(), 3u);
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto* death = SkillOf<UniUnit::Death>(*children[i]->GetComponent<UniUnit::Unit>());
    ASSERT_NE(death, nullptr);
    // Keeps the index by value. As the list runs from oldest to newest, the number in the recorded
    // text is the child's age order.
    death->onDeath.Add([this, i] { calls().push_back("child " + std::to_string(i)); });
  }
  calls().clear();
  logs().Clear();

  SkillOf<UniUnit::Death>(*spawner)->FinishHim();
  // Checked without stepping a frame, so the children die within the spawner's own death and from
  // the back of the list.
  EXPECT_EQ(calls(), (std::vector<std::string>{"child 2", "child 1", "child 0"}));
  EXPECT_TRUE(generation->spawnedUnits().empty());
  EXPECT_FALSE(generation->canGenerate());
  EXPECT_EQ(logs().Count(engine::LogType::Log, "killed all children"), 1);

  // Four seconds are several cooldowns, so a skill that was still spawning would have added a
  // child.
  StepFrames(16, kFrame);
  EXPECT_EQ(ChildCount(), spawned) << "no spawn after the spawner's death";
}

// The same spawner runs on both peers with an enemy in range. The client's skill must stay idle,
// and its children must arrive as copies of those the server spawned.
TEST_F(GenerationTest, OnlyTheServerSpawns) {
  StoreSpawner(10, 10.f, false);
  [[maybe_unused]] Peer server = StartServer();
  Peer client = StartClient(server, "client");
  Enemy({0.f, 0.f, 6.f});
  std::vector<CountingUnit*> units = SpawnEverywhere({client}, {0.f, 0.f, 0.f});
  ASSERT_EQ(units.size(), 2u);
  StepFrames(20, kFrame);
  auto* onServer = SkillOf<UniUnit::Generation>(*units[0]);
  auto* onClient = SkillOf<UniUnit::Generation>(*units[1]);
  ASSERT_NE(onServer, nullptr);
  ASSERT_NE(onClient, nullptr);
  // Five seconds at a 1 s cooldown; a lower bound is enough, and the limit of ten is too high to
  // interfere.
  EXPECT_GE(onServer->spawnedUnits().size(), 3u);
  EXPECT_TRUE(onClient->spawnedUnits().empty());
  // Each spawn has its server copy and its client copy, and nothing more.
  StepFrames(4);
  // If the client spawned as well, the total would be larger than two per entry in the server's
  // list.
  EXPECT_EQ(ChildCount(), 2 * static_cast<int>(onServer->spawnedUnits().size()));
}

// Two ways to be unable to spawn, one a name that matches no spawnable type and the other a limit
// below 1. Both spawners have an enemy well within 10 m, so distance cannot be the reason for the
// missing children.
TEST_F(GenerationTest, ASpawnerThatCanNotSpawnSaysWhyAndSpawnsNothing) {
  struct Case {
    std::string unitToSpawn;  // empty: the child type
    int maxCount;
    engine::LogType type;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"NoSuchUnit", 10, engine::LogType::Warning, "\"NoSuchUnit\" is not in the unit's spawnable unit list"},
      {"", 0, engine::LogType::Error, "key \"max_count\" is 0, not 1 or more"},
  };
  [[maybe_unused]] Peer server = StartServer();
  std::vector<CountingUnit*> spawners;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const engine::Vector3 at{100.f * static_cast<float>(i), 0.f, 0.f};
    spawners.push_back(SpawnerAt(at, cases[i].maxCount, 10.f, false, cases[i].unitToSpawn, std::to_string(i)));
    ASSERT_NE(spawners.back(), nullptr);
  }
  StepFrames(12, kFrame);
  EXPECT_EQ(ChildCount(), 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_TRUE(SkillOf<UniUnit::Generation>(*spawners[i])->spawnedUnits().empty());
    // Three seconds have passed, so a message repeated at each attempt would raise the count above
    // one.
    EXPECT_EQ(logs().Count(cases[i].type, cases[i].line), 1);
  }
}

// Copies --------------------------------------------------------------------------------------

class LifeSkillCopyTest : public testsupport::EngineTest {};

// Checks what instantiating an object with these skills carries over. Plain values go along, while
// listeners and spawned children belong to the original and must not be reached through the copy.
TEST_F(LifeSkillCopyTest, ACopyKeepsTheValuesButNoListenersAndNoChildren) {
  engine::GameObject* scripts = engine::GameObject::Create("Scripts");
  auto* death = scripts->AddComponent<UniUnit::Death_Animated>();
  death->SetLifeTime(2.f);
  death->onDeath.Add([this] { calls().push_back("original's listener"); });
  auto* generation = scripts->AddComponent<UniUnit::Generation>();
  generation->objectName = "Spawnling";
  generation->AddChildToList(engine::GameObject::Create("Spawnling"));
  ASSERT_EQ(generation->spawnedUnits().size(), 1u);

  engine::GameObject* copy = engine::Instantiate(scripts);
  ASSERT_NE(copy, nullptr);
  auto* copiedDeath = copy->GetComponent<UniUnit::Death_Animated>();
  auto* copiedGeneration = copy->GetComponent<UniUnit::Generation>();
  ASSERT_NE(copiedDeath, nullptr);
  ASSERT_NE(copiedGeneration, nullptr);
  EXPECT_FLOAT_EQ(copiedDeath->maxLifeTime(), 2.f);
  // Raises the death event of the copy directly. A listener that had been copied would write into
  // the call list.
  copiedDeath->SendDeath();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(copiedGeneration->objectName, "Spawnling");
  EXPECT_TRUE(copiedGeneration->spawnedUnits().empty());
  // The original keeps its child, so copying must not move the list out of it.
  EXPECT_EQ(generation->spawnedUnits().size(), 1u);
}

// Target search -------------------------------------------------------------------------------

class SearchEnemyTest : public testsupport::EngineTest {
 protected:
  // The searches sit on a child object, as skills do on a unit, and take their side from the
  // Damageable on the parent. Both are on the same object, so one scene serves either ordering.
  SearchEnemyTest() {
    self = engine::GameObject::Create("Self");
    self->AddComponent<Damageable>()->Side = Damageable::UnitSide::Zombies;
    engine::GameObject* scripts = engine::GameObject::Create("Scripts", self->transform());
    minHP = scripts->AddComponent<UniUnit::SearchEnemy_MinHP>();
    nearest = scripts->AddComponent<UniUnit::SearchEnemy_Nearest>();
  }

  // A receiver with hit points, of a side, at a distance along x.
  Damageable* Receiver(int health, int armor, float distance,
                       Damageable::UnitSide side = Damageable::UnitSide::Peoples) {
    engine::GameObject* body = engine::GameObject::Create("Body " + std::to_string(made.size()));
    body->transform()->SetPosition({distance, 0.f, 0.f});
    auto* points = body->AddComponent<SimpleHitPoints>();
    points->SetHealth(health);
    points->SetArmor(armor);
    auto* receiver = body->AddComponent<Damageable>();
    receiver->Side = side;
    // The position in this list is the number by which the tests name a receiver, so the order of
    // the calls matters.
    made.push_back(receiver);
    return receiver;
  }
  // The positions in `made` of the list's receivers.
  std::vector<int> Order(const std::vector<Damageable*>& list) const {
    std::vector<int> order;
    for (Damageable* receiver : list) {
      // Turns a pointer into its position. A receiver the test did not make would come out as the
      // size of the list, which no expected order contains.
      order.push_back(static_cast<int>(std::find(made.begin(), made.end(), receiver) - made.begin()));
    }
    return order;
  }

  engine::GameObject* self = nullptr;
  UniUnit::SearchEnemy_MinHP* minHP = nullptr;
  UniUnit::SearchEnemy_Nearest* nearest = nullptr;
  std::vector<Damageable*> made;
};

// Fixes the full order, including that of equal values, since which enemy comes first depends on
// the sort's swaps and not just on the values.
TEST_F(SearchEnemyTest, EachSearchOrdersTheEnemiesByItsExchangeSort) {
  struct Body {
    int health;
    int armor;
    float distance;
  };
  struct Case {
    const char* name;
    bool byHealth;
    std::vector<Body> bodies;
    std::vector<int> order;
  };
  // In the second case the sums are 5, 2 and 4. The first place swaps 5 with 2, giving 2, 5, 4,
  // and the second place swaps 5 with 4, giving 2, 4, 5, which are receivers 1, 2, 0. In the last
  // case -2 counts as a distance of 2, equal to the first.
  const std::vector<Case> cases = {
      // Equal values do not keep their order: 5, 5, 1 come out as the third, second, first.
      {"weakest, equal ones swapped", true, {{5, 0, 1}, {3, 2, 2}, {1, 0, 3}}, {2, 1, 0}},
      {"health plus armour", true, {{2, 3, 1}, {1, 1, 2}, {1, 3, 3}}, {1, 2, 0}},
      {"armour counts", true, {{10, 0, 1}, {1, 20, 2}}, {0, 1}},
      {"nearest", false, {{1, 0, 5.f}, {1, 0, 1.f}, {1, 0, 3.f}}, {1, 2, 0}},
      {"nearest, equal ones swapped", false, {{1, 0, 2.f}, {1, 0, -2.f}, {1, 0, 1.f}}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Body& body : c.bodies) Receiver(body.health, body.armor, body.distance);
    // The two searches are different types, so one branch is cast to their common base to give the
    // conditional expression a single type.
    UniUnit::SearchEnemy* search = c.byHealth ? static_cast<UniUnit::SearchEnemy*>(minHP) : nearest;
    EXPECT_EQ(Order(search->GetEnemySortedList()), c.order);
    // Destroyed immediately, so the next case's search does not find them, and then dropped from
    // the list so that its numbering starts at 0 again.
    for (Damageable* receiver : made) engine::DestroyImmediate(receiver->gameObject());
    made.clear();
  }
}

// Five receivers, of which two may be found. Health decides whether one is alive, being on a
// different side is enough to be an enemy, and a disabled receiver is passed over although its
// object is still there.
TEST_F(SearchEnemyTest, TheDeadTheOwnSideAndTheParkedAreNoEnemies) {
  Receiver(10, 0, 1.f);                                   // 0: an enemy
  Receiver(0, 50, 2.f);                                   // 1: dead, armour left or not
  Receiver(10, 0, 3.f, Damageable::UnitSide::Zombies);    // 2: own side
  Receiver(10, 0, 4.f, Damageable::UnitSide::Marauders);  // 3: another side: an enemy
  Damageable* parked = Receiver(10, 0, 5.f);              // 4: switched off
  parked->SetEnabled(false);
  EXPECT_EQ(Order(minHP->FindEnemies()), (std::vector<int>{0, 3}));
  // FindEnemies also leaves its result in the search's own list, which is read here without
  // searching again.
  EXPECT_EQ(Order(minHP->enemyList()), (std::vector<int>{0, 3}));
  EXPECT_EQ(Order(nearest->GetEnemySortedList()), (std::vector<int>{0, 3}));
  EXPECT_EQ(minHP->ownDamageable(), self->GetComponent<Damageable>());

  // A search on a body without a receiver of its own can't tell a side: it finds no one.
  auto* lonely = engine::GameObject::Create("Lonely")->AddComponent<UniUnit::SearchEnemy_Nearest>();
  // There is a receiver of another side in the scene at this point, so the empty result comes from
  // the missing side and not from a lack of targets.
  EXPECT_TRUE(lonely->FindEnemies().empty());
}

}  // namespace
