// The atlases the game ships load cleanly and hold the sprites its documents name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/render/Sprite.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

class ShippedAtlasTest : public testsupport::EngineTest {
 protected:
  // The data path is static state shared by the whole process, so the destructor sets it back to
  // empty; without that, later tests would start from this asset folder.
  ShippedAtlasTest() {
    Application::SetDataPath(TARNBY_TEST_ASSETS);
    Resources::Clear();
    SpriteAtlas::RegisterFileLoaders();
  }
  ~ShippedAtlasTest() override {
    Resources::Clear();
    Application::SetDataPath({});
  }
};

TEST_F(ShippedAtlasTest, EveryAtlasLoadsWithoutALine) {
  // The list must be shown to hold something before the loop, or a load that found no atlas would
  // pass with nothing checked.
  std::vector<SpriteAtlas*> atlases = Resources::LoadAll<SpriteAtlas>("");
  ASSERT_FALSE(atlases.empty());
  for (SpriteAtlas* atlas : atlases) EXPECT_GT(atlas->spriteCount(), 0) << atlas->name();
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(ShippedAtlasTest, TheInterfaceAtlasHasTheFlagOfEveryListedLanguage) {
  auto* atlas = Resources::Load<SpriteAtlas>("UI/UIAtlas");
  ASSERT_NE(atlas, nullptr);
  std::filesystem::path list =
      std::filesystem::path(TARNBY_TEST_ASSETS) / "mirror/tarnby/1.0.0/1/Languages/Languages.json";
  std::optional<std::string> text = Files::ReadAllText(list);
  ASSERT_TRUE(text.has_value()) << list;
  nlohmann::json languages = nlohmann::json::parse(*text);
  ASSERT_TRUE(languages.is_array());
  ASSERT_FALSE(languages.empty());
  for (const auto& language : languages) {
    // Both `at` and `get` throw when the field is absent or not a string, so a malformed entry
    // fails the test instead of being skipped. The flag is then looked up in the atlas under
    // exactly that text.
    std::string flag = language.at("flag").get<std::string>();
    EXPECT_NE(atlas->GetSprite(flag), nullptr) << flag;
  }
}

}  // namespace
}  // namespace engine
