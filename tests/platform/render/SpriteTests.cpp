/*
 * Loads sprites and atlases from small fixture documents and checks what comes out, both for good
 * input and for broken input. The fixture sets the data path and registers the atlas loaders
 * before each test body, because the tests name their assets by short paths such as "UI/Icons".
 * Loads go through Resources, and the outcome is judged twice: by the pointer returned and by the
 * errors captured in the log. A document that is broken as a whole gives null, while one with some
 * bad entries still gives an atlas.
 */
#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

class SpriteAssetTest : public testsupport::EngineTest {
 protected:
  SpriteAssetTest() {
    Application::SetDataPath(TARNBY_TEST_FIXTURES);
    Resources::Clear();
    SpriteAtlas::RegisterFileLoaders();
  }
  // Runs after each test body and resets the static data path, so the next fixture does not
  // inherit this folder.
  ~SpriteAssetTest() override {
    Resources::Clear();
    Application::SetDataPath({});
  }
};

TEST_F(SpriteAssetTest, AnAtlasGivesItsSpritesByName) {
  auto* atlas = Resources::Load<SpriteAtlas>("UI/Icons");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->name(), "Icons");
  EXPECT_EQ(atlas->spriteCount(), 3);

  std::shared_ptr<Sprite> experience = atlas->GetSprite("experience");
  ASSERT_NE(experience, nullptr);
  EXPECT_EQ(experience->name(), "experience");
  EXPECT_EQ(experience->texture(), "Icons.png");
  EXPECT_EQ(experience->rect(), (Rect{32.f, 0.f, 32.f, 48.f}));
  EXPECT_EQ(experience->pivot(), (Vector2{0.f, 1.f}));
  EXPECT_EQ(atlas->GetSprite("flag_en")->pivot(), (Vector2{0.5f, 0.5f})) << "the default pivot";
  EXPECT_EQ(atlas->GetSprite("Coin"), nullptr) << "names are exact";
  EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
  EXPECT_EQ(logs().ErrorCount(), 0);

  // The renderer takes a sprite straight from the atlas. Only the X flip is set, so the check on Y
  // shows that the two flags are independent.
  auto* renderer = GameObject::Create("Icon")->AddComponent<SpriteRenderer>();
  renderer->SetSprite(atlas->GetSprite("coin"));
  renderer->SetFlipX(true);
  renderer->SetColor({1.f, 1.f, 1.f, 0.5f});
  EXPECT_EQ(renderer->sprite()->rect(), (Rect{0.f, 0.f, 32.f, 32.f}));
  EXPECT_TRUE(renderer->flipX());
  EXPECT_FALSE(renderer->flipY());
}

TEST_F(SpriteAssetTest, ALoneSpriteIsNamedAfterItsFile) {
  auto* sprite = Resources::Load<Sprite>("UI/Badge");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->name(), "Badge");
  EXPECT_EQ(sprite->rect(), (Rect{0.f, 0.f, 128.f, 64.f}));
  EXPECT_EQ(sprite->pivot(), (Vector2{0.5f, 0.f}));
  // The document holds a single sprite, so the same path asked for as an atlas must give null and
  // not an object of another type.
  EXPECT_EQ(Resources::Load<SpriteAtlas>("UI/Badge"), nullptr);
}

TEST_F(SpriteAssetTest, AMalformedDocumentIsRefusedWithALineNamingTheFile) {
  struct Case {
    const char* path;
    const char* file;
  };
  const Case cases[] = {
      {"Broken/Truncated", "Truncated.atlas"},
      {"Broken/NotAList", "NotAList.atlas"},
      {"Broken/Array", "Array.sprite"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the counts of 1 below belong to this document alone.
    logs().Clear();
    // Asking for Object lets one loop serve both the .atlas and the .sprite documents.
    EXPECT_EQ(Resources::Load<Object>(c.path), nullptr) << c.path;
    EXPECT_EQ(logs().ErrorCount(), 1) << c.path;
    EXPECT_TRUE(HasLog(LogType::Error, c.file)) << c.path;
    // Refused once: asking again neither loads nor logs.
    EXPECT_EQ(Resources::Load<Object>(c.path), nullptr) << c.path;
    EXPECT_EQ(logs().ErrorCount(), 1) << c.path;
  }
}

TEST_F(SpriteAssetTest, BadEntriesAreLeftOutAndTheRestLoad) {
  auto* atlas = Resources::Load<SpriteAtlas>("Broken/Entries");
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->spriteCount(), 2);
  // The x of the rectangle tells which of the entries called "good" was kept.
  EXPECT_EQ(atlas->GetSprite("good")->rect().x, 0.f) << "the first of a name stays";
  EXPECT_NE(atlas->GetSprite("last"), nullptr);
  EXPECT_EQ(logs().Count(LogType::Error, "Entries.atlas: sprite"), 8);
  EXPECT_TRUE(HasLog(LogType::Error, "sprite 1 left out: the name \"good\" is taken"));
  EXPECT_TRUE(HasLog(LogType::Error, "sprite 8 left out: not an object"));
}

}  // namespace
}  // namespace engine
