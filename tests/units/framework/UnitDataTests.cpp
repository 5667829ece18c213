/*
 * Checks how the unit data finds its entries: types, animation packs, bullets, explosions, icons,
 * sounds, effects and skins by name, skills by class, and navigation areas by name. Lists are
 * filled by hand, with near misses and duplicates placed so that a looser or differently ordered
 * lookup would return the wrong entry. Most lists get plain pointers, so the locals and the
 * fixture's templates have to outlive the lookups. The skin lookup is static and shared between
 * lists, so the fixture resets it after each test.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/nav/NavMeshSettings.h"
#include "platform/render/Sprite.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/Move.h"
#include "units/framework/Projectiles.h"
#include "units/framework/Skill.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitParams.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSoundPack.h"
#include "units/framework/UnitType.h"

namespace {

using testsupport::EngineTest;

class UnitDataTest : public EngineTest {
 protected:
  // Destroys what Template() recorded, so a test that destroys one of these itself must also take
  // it out of objects. The lookup is cleared because the one a test sets refers to that test's
  // locals, which are gone by now.
  ~UnitDataTest() override {
    for (engine::GameObject* made : objects) engine::DestroyImmediate(made);
    UniUnit::UnitSkinList::SetDownloadedSkinLookup(nullptr);
  }
  engine::GameObject* Template(const std::string& name) {
    objects.push_back(engine::GameObject::CreateTemplate(name));
    return objects.back();
  }
  std::vector<engine::GameObject*> objects;
};

std::shared_ptr<UniUnit::UnitType> Type(const std::string& assetName, const std::string& unitName) {
  auto type = std::make_shared<UniUnit::UnitType>(assetName);
  type->configUnitName = unitName;
  return type;
}

TEST_F(UnitDataTest, SpawnableTypesAreFoundByTheirUnitNameNotTheirAssetName) {
  // The names are crossed on purpose: the asset "Runner" holds the unit WALKER and the asset
  // "Walker" the unit RUNNER. A search by asset name would find the wrong type or none.
  auto walker = Type("Runner", "WALKER");
  auto runner = Type("Walker", "RUNNER");
  auto second = Type("Walker2", "WALKER");
  UniUnit::SpawnableUnitList list;
  // The null entry in front must be skipped, and of the two types for WALKER the earlier one wins.
  list.unitTemplates = {nullptr, walker.get(), runner.get(), second.get()};
  EXPECT_EQ(list.GetUnitType("WALKER"), walker.get());
  EXPECT_EQ(list.GetUnitType("RUNNER"), runner.get());
  // "Walker" is the asset name of a listed type and still finds nothing; the lower-case form shows
  // that case counts.
  EXPECT_EQ(list.GetUnitType("Walker"), nullptr);
  EXPECT_EQ(list.GetUnitType("walker"), nullptr);
  EXPECT_EQ(list.GetUnitType(""), nullptr);
}

// Every list by asset name: exact, first of a name wins, null for no match or a dead entry.
TEST_F(UnitDataTest, ListsAnswerTheFirstEntryOfExactlyThatName) {
  auto idle = std::make_shared<UniUnit::UnitAnimationsPack>("idle");
  auto idleAgain = std::make_shared<UniUnit::UnitAnimationsPack>("idle");
  auto run = std::make_shared<UniUnit::UnitAnimationsPack>("run");
  UniUnit::UnitAnimationsPackList animations;
  animations.packs = {idle.get(), idleAgain.get()};
  // idleAgain stands in both lists. "idle" gives the first pack from the general list but
  // idleAgain from the humanoid one, so the two lists are searched apart.
  animations.packsHumanoid = {run.get(), idleAgain.get()};
  EXPECT_EQ(animations.GetAnimationsPack("idle"), idle.get());
  EXPECT_EQ(animations.GetAnimationsPack("run"), nullptr);
  EXPECT_EQ(animations.GetAnimationsPackHumanoid("run"), run.get());
  EXPECT_EQ(animations.GetAnimationsPackHumanoid("idle"), idleAgain.get());
  EXPECT_EQ(animations.GetAnimationsPack("Idle"), nullptr);

  UniUnit::UnitBulletList bullets;
  // Template() also appends to objects: Rocket is 0 and the two Bullets 1 and 2. Small and Big
  // below become 3 and 4, which the destruction further down relies on.
  bullets.bullets = {Template("Rocket"), Template("Bullet"), Template("Bullet")};
  EXPECT_EQ(bullets.GetBullet("Bullet"), bullets.bullets[1].get());
  EXPECT_EQ(bullets.GetBullet("Bul"), nullptr);

  UniUnit::UnitExplosionList explosions;
  explosions.explosions = {Template("Small"), Template("Big")};
  EXPECT_EQ(explosions.GetExplosion("Big"), explosions.explosions[1].get());
  EXPECT_EQ(explosions.GetExplosion("Huge"), nullptr);
  engine::DestroyImmediate(objects[3]);  // "Small"
  // Removed here as well, or the fixture's destructor would destroy it a second time. The
  // explosion list keeps its dead entry, which the lookup must pass over.
  objects.erase(objects.begin() + 3);
  EXPECT_EQ(explosions.GetExplosion("Small"), nullptr);
  // A template whose projectile or explosion names itself is found by that name alone.
  engine::GameObject* rocket = bullets.bullets[0].get();
  // From here on the component's own name replaces the object's: "rpg" finds the template and
  // "Rocket" no longer does.
  rocket->AddComponent<UniUnit::Bullet>()->bulletName = "rpg";
  EXPECT_EQ(bullets.GetBullet("rpg"), rocket);
  EXPECT_EQ(bullets.GetBullet("Rocket"), nullptr);
  engine::GameObject* big = explosions.explosions[1].get();
  big->AddComponent<UniUnit::Explosion>()->explosionName = "boom";
  EXPECT_EQ(explosions.GetExplosion("boom"), big);
  EXPECT_EQ(explosions.GetExplosion("Big"), nullptr);

  auto skull = std::make_shared<engine::Sprite>("skull", "icons", engine::Rect{0.f, 0.f, 8.f, 8.f});
  UniUnit::UnitIconList icons;
  icons.icons = {skull.get()};
  EXPECT_EQ(icons.GetIcon("skull"), skull.get());
  // The trailing space is not trimmed away.
  EXPECT_EQ(icons.GetIcon("skull "), nullptr);

  auto steps = std::make_shared<UniUnit::UnitSoundPack>("steps");
  UniUnit::UnitSoundPackList sounds;
  sounds.packs = {steps.get()};
  EXPECT_EQ(sounds.GetSoundPack("steps"), steps.get());
  EXPECT_EQ(sounds.GetSoundPack("step"), nullptr);
}

TEST_F(UnitDataTest, EffectsAreFoundByTheirItemNameNotTheirObjectName) {
  // Named like the effect asked for, but without a UnitItem, and first in the list: a search by
  // object name would return this one instead of FX_1.
  engine::GameObject* unmarked = Template("Blood");
  engine::GameObject* blood = Template("FX_1");
  blood->AddComponent<UniUnit::UnitItem>()->itemName = "Blood";
  engine::GameObject* fire = Template("FX_2");
  fire->AddComponent<UniUnit::UnitItem>()->itemName = "Fire";
  UniUnit::UnitFXList list;
  list.fxTemplates = {unmarked, blood, fire};
  EXPECT_EQ(list.GetFXTemplate("Blood"), blood);
  EXPECT_EQ(list.GetFXTemplate("Fire"), fire);
  EXPECT_EQ(list.GetFXTemplate("FX_1"), nullptr);
  EXPECT_EQ(list.GetFXTemplate(""), nullptr);
}

TEST_F(UnitDataTest, SkinsComeFromTheDebugListWhenSetAndFromTheDownloadedSkinsOtherwise) {
  engine::GameObject* debugSkin = Template("DebugWalker");
  debugSkin->AddComponent<UniUnit::UnitSkin>()->skinName = "Walker";
  engine::GameObject* downloaded = Template("DownloadedWalker");
  // Records which names reach the lookup, to show when the debug list answered alone.
  std::vector<std::string> asked;
  UniUnit::UnitSkinList list;
  list.skins = {debugSkin->GetComponent<UniUnit::UnitSkin>()};

  // Without the skin manager's lookup only the debug list answers.
  list.debug = true;
  EXPECT_EQ(list.GetSkinTemplate("Walker"), debugSkin);
  EXPECT_EQ(list.GetSkinTemplate("Runner"), nullptr);

  UniUnit::UnitSkinList::SetDownloadedSkinLookup([&](std::string_view name) -> engine::GameObject* {
    asked.emplace_back(name);
    return name == "Walker" || name == "Runner" ? downloaded : nullptr;
  });
  // Answered by the debug list without asking the lookup, which is why the first name in the
  // record is "Runner" and not "Walker".
  EXPECT_EQ(list.GetSkinTemplate("Walker"), debugSkin);
  EXPECT_EQ(list.GetSkinTemplate("Runner"), downloaded);  // not in the debug list
  list.debug = false;
  EXPECT_EQ(list.GetSkinTemplate("Walker"), downloaded);
  EXPECT_EQ(list.GetSkinTemplate("Crawler"), nullptr);
  // "Runner" was missing in the debug list, "Walker" was asked once debug was off, and "Crawler"
  // is known to neither. The earlier lookups leave no trace.
  EXPECT_EQ(asked, (std::vector<std::string>{"Runner", "Walker", "Crawler"}));
}

class Melee : public UniUnit::Skill {};
class HeavyMelee : public Melee {};
class Walk : public UniUnit::Move {};

TEST_F(UnitDataTest, ParamsFindASkillOnlyByItsExactClass) {
  engine::GameObject* holder = Template("Skills");
  auto* heavy = holder->AddComponent<HeavyMelee>();
  auto* walk = holder->AddComponent<Walk>();
  auto* firstMelee = holder->AddComponent<Melee>();
  auto* secondMelee = holder->AddComponent<Melee>();
  UniUnit::UnitParams params;
  // The heavy variant stands before the plain ones, so a search that accepted derived classes
  // would return it for Melee. The null entry must be skipped.
  params.skills = {nullptr, heavy, walk, firstMelee, secondMelee};

  struct Case {
    const std::type_info& type;
    UniUnit::Skill* found;
  };
  const Case cases[] = {
      {typeid(HeavyMelee), heavy},      {typeid(Melee), firstMelee},       {typeid(Walk), walk},
      {typeid(UniUnit::Move), nullptr}, {typeid(UniUnit::Skill), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(params.GetSkill(c.type), c.found) << c.type.name();
    EXPECT_EQ(params.HasSkill(c.type), c.found != nullptr) << c.type.name();
  }
  EXPECT_EQ(params.GetSkill<Melee>(), firstMelee);
  // Walk derives from Move, yet asking for the base class finds nothing.
  EXPECT_EQ(params.GetSkill<UniUnit::Move>(), nullptr);
}

TEST_F(UnitDataTest, NavigationMasksJoinTheNamedAreasAndSkipUnknownNames) {
  UniUnit::UnitParams::NavigationParams defaults;
  // Untouched parameters allow the walkable area, unlike an explicitly empty list of names, which
  // gives 0 in the cases below.
  EXPECT_EQ(defaults.GetAreaMask(), engine::NavAreas::Mask(engine::NavAreas::kWalkable));
  EXPECT_EQ(defaults.GetAgentRadius(), 0.5f);
  EXPECT_EQ(defaults.GetAgentStoppingDistance(), 1.f);

  struct Case {
    std::vector<std::string> names;
    int mask;
  };
  const int jump = engine::NavAreas::AreaFromName("Jump");
  // A negative index means the name is unknown, and no mask could be built from it.
  ASSERT_GE(jump, 0);
  // "Jump" given twice sets its bit once, since the masks are joined and not added up. "walkable"
  // in lower case counts as unknown and leaves 0.
  const Case cases[] = {
      {{}, 0},
      {{"Walkable", "Jump"}, engine::NavAreas::Mask(engine::NavAreas::kWalkable) | engine::NavAreas::Mask(jump)},
      {{"Jump", "No such area", "Jump"}, engine::NavAreas::Mask(jump)},
      {{"walkable"}, 0},
  };
  for (const Case& c : cases) {
    UniUnit::UnitParams::NavigationParams params;
    params.areaMask = c.names;
    EXPECT_EQ(params.GetAreaMask(), c.mask) << ::testing::PrintToString(c.names);
  }
}

}  // namespace
