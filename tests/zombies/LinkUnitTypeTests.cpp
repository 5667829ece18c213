// The linked-unit type's document: applied whole or not at all, and the type initialised in
// every case so that a level never waits for it.

#include <gtest/gtest.h>

#include <sstream>

#include "tests/zombies/fixtures/linked-units/LinkUnitWorld.h"

namespace {

// These tests feed documents to a linked-unit type and check that it ends up with either all of
// their values or none. Load serves a text under the type's own path, starts the loading and steps
// frames until the type reports itself initialised, since the work finishes on other threads.
// ExpectDefaults is the counterpart for refused documents: it checks that the values from before
// the load are untouched. The last test does the same with the shipped type and its shipped
// document.
constexpr char kGood[] = R"({"ConfigVersion": "1.0", "DamageArmorK": 0.5, "DamageValue": 25, "Speed": 3,
  "MetaType": "ZOMBIE_TV", "Skins": ["SkinB", "NoSuchSkin"], "WeaponName": "AK47", "UnitSide": "Marauders",
  "Reward": 7, "HeadshotCoefficient": 5, "BodyDamageCoefficient": 2, "HitPoints": {"Health": 640, "Armor": 30}})";

class LinkUnitTypeTest : public linktest::LinkedWorld {
 protected:
  void Load(const std::string& document) {
    configs.Serve("units/LinkWalker.json", document);
    // The flag is cleared before loading, otherwise the wait below would end at once on the value
    // left by an earlier load.
    type->Initialized = false;
    type->LoadCurrentConfig();
    EXPECT_TRUE(StepUntilWorkersFinish([&] { return type->Initialized; }));
  }
  // The expected skin count of two comes from the fixture's type, so a refused document must also
  // leave the skin list alone.
  void ExpectDefaults() {
    EXPECT_EQ(type->DamageArmorK, 1.f);
    EXPECT_EQ(type->DamageValue, 10.f);
    EXPECT_EQ(type->Speed, 5.1f);
    EXPECT_EQ(type->HitPoints, (AbstractHitPoints::HitPoints{200, 0}));
    EXPECT_EQ(type->Skins.size(), 2u);
    EXPECT_EQ(type->UnitSide, Damageable::UnitSide::Zombies);
    EXPECT_EQ(type->WeaponName, "");
    EXPECT_EQ(type->Reward, 1.f);
    EXPECT_EQ(type->HeadshotCoefficient, 3.f);
    EXPECT_EQ(type->BodyDamageCoefficient, 1.f);
    EXPECT_EQ(type->MetaType(), ZombieMetaType{});
  }
};

TEST_F(LinkUnitTypeTest, AGoodDocumentAppliesEveryMemberAndDropsUnknownSkins) {
  Load(kGood);
  EXPECT_TRUE(type->Initialized);
  EXPECT_EQ(type->DamageArmorK, 0.5f);
  EXPECT_EQ(type->DamageValue, 25.f);
  EXPECT_EQ(type->Speed, 3.f);
  EXPECT_EQ(type->MetaType(), ZombieTypeHelper::ParseEnum<ZombieMetaType>("ZOMBIE_TV"));
  // Of the two names in the document only SkinB is known. The other is dropped with a warning, and
  // the rest of the document still applies.
  ASSERT_EQ(type->Skins.size(), 1u);
  EXPECT_EQ(type->Skins[0]->gameObject()->name(), "SkinB");
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "NoSuchSkin"));
  EXPECT_EQ(type->WeaponName, "AK47");
  EXPECT_EQ(type->UnitSide, Damageable::UnitSide::Marauders);
  EXPECT_EQ(type->Reward, 7.f);
  EXPECT_EQ(type->HeadshotCoefficient, 5.f);
  EXPECT_EQ(type->BodyDamageCoefficient, 2.f);
  EXPECT_EQ(type->HitPoints, (AbstractHitPoints::HitPoints{640, 30}));

  // What is saved reads back to the same values.
  nlohmann::json saved = type->GetConfig().ToJson();
  auto copy = std::make_shared<LinkUnitType>("Copy");
  ASSERT_TRUE(copy->Rewrite(saved));
  EXPECT_EQ(copy->GetConfig().ToJson(), saved);
}

TEST_F(LinkUnitTypeTest, ABadMemberRefusesTheWholeDocumentAndTheTypeIsStillInitialised) {
  struct Case {
    const char* name;
    const char* document;
    // A piece of text the log must contain, so that a case refused for some other cause does not
    // pass.
    const char* reason;
  };
  // Where a case carries a DamageValue of 99 or a Speed of 1, that value is good in itself and
  // differs from the defaults 10 and 5.1. A document applied up to its bad member would therefore
  // show in ExpectDefaults.
  const Case cases[] = {
      {"no skins", R"({"UnitSide": "Zombies", "DamageValue": 99})", "Skins"},
      {"skins not a list", R"({"Skins": "SkinA", "UnitSide": "Zombies", "DamageValue": 99})", "Skins"},
      {"no side", R"({"Skins": ["SkinA"], "DamageValue": 99})", "UnitSide"},
      {"unknown side", R"({"Skins": ["SkinA"], "UnitSide": "Aliens", "DamageValue": 99})", "UnitSide"},
      {"wrong type", R"({"Skins": ["SkinA"], "UnitSide": "Zombies", "DamageValue": "lots", "Speed": 1})",
       "DamageValue"},
      {"negative speed", R"({"Skins": ["SkinA"], "UnitSide": "Zombies", "DamageValue": 99, "Speed": -2})", "Speed"},
      {"no health", R"({"Skins": ["SkinA"], "UnitSide": "Zombies", "DamageValue": 99,
        "HitPoints": {"Health": 0, "Armor": 0}})",
       "Health"},
      {"only unknown skins", R"({"Skins": ["Nope"], "UnitSide": "Zombies", "DamageValue": 99})", "Skins"},
      {"other version", R"({"ConfigVersion": "2.0", "Skins": ["SkinA"], "UnitSide": "Zombies", "DamageValue": 99})",
       "version"},
      {"not JSON", R"({"Skins": [)", "LinkWalker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type->Initialized = false;
    // Several cases share a reason, such as Skins, so the log is emptied each time to keep one
    // case from passing on the message of the one before.
    logs().Clear();
    Load(c.document);
    EXPECT_TRUE(type->Initialized);
    ExpectDefaults();
    // The level is left open: what matters is that the reason was logged, as an error or as a
    // warning.
    EXPECT_TRUE(HasLog(engine::LogType::Error, c.reason) || HasLog(engine::LogType::Warning, c.reason));
  }
}

TEST_F(LinkUnitTypeTest, AMissingDocumentWarnsAndKeepsTheValues) {
  logs().Clear();
  // Nothing is served here, so the download itself fails and the type keeps its values.
  type->LoadCurrentConfig();
  EXPECT_TRUE(StepUntilWorkersFinish([&] { return type->Initialized; }));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "Download unit LinkWalker config error"));
  ExpectDefaults();
}

}  // namespace

namespace {

TEST_F(LinkUnitTypeTest, TheShippedTypeFileAndDocumentAreAcceptedWithItsSkins) {
  // The shipped skin names, made here as plain skins.
  std::vector<engine::GameObject*> made;
  for (const char* name : {"LinkWalker_Male", "LinkWalker_Female"}) {
    engine::GameObject* skin = engine::GameObject::CreateTemplate(name);
    skin->AddComponent<LinkUnitSkin>();
    engine::Resources::RegisterObject(std::string("Skins/") + name, skin);
    made.push_back(skin);
  }
  LinkUnitType::ResetSkins();
  LinkUnitType::RegisterKind();
  engine::Application::SetDataPath(TARNBY_ASSETS);
  auto* shipped = engine::Resources::Load<LinkUnitType>("Zombies/LinkWalker");
  // The path goes back before the result is checked, so a failed load does not leave the shipped
  // assets in place for the teardown.
  engine::Application::SetDataPath(configs.root() / "data");
  ASSERT_NE(shipped, nullptr);
  EXPECT_EQ(shipped->Skins.size(), 2u);
  EXPECT_EQ(shipped->IconName, "LinkWalker");
  EXPECT_NE(shipped->Installer(), nullptr);
  EXPECT_FALSE(HasLog(engine::LogType::Error, "refused"));

  std::ifstream in(std::string(TARNBY_ASSETS) + "/Resources/units/LinkWalker.json");
  std::stringstream text;
  // The document is read straight from disk and handed over as text, so this step needs neither
  // the config server nor a worker.
  text << in.rdbuf();
  EXPECT_TRUE(shipped->RewriteFromText(text.str()));
  // The templates were made by this test alone, so it also destroys them.
  for (engine::GameObject* skin : made) engine::DestroyImmediate(skin);
}

}  // namespace
