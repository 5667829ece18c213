/*
 * Checks that names of scenes and game modes become display text in two steps: the helper's lists
 * turn a name into a key, and the registered text asset turns the key into words. A name missing
 * from the lists is logged as an error and still yields something to show.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/LocalizationHelperAsset.h"
#include "foundations/Localization.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"
#include "seams/OneButtonDialog.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::LogType;

class LocalizationHelperAssetTest : public testsupport::EngineTest {
 protected:
  LocalizationHelperAssetTest() {
    // One "key|text" pair to a line. The registry is shared, so the destructor clears it to keep
    // this table out of other tests.
    engine::Resources::Register("default_localization",
                                std::make_shared<engine::TextAsset>("Mode.Boss.Long|Boss fight\n"
                                                                    "Mode.Boss.Short|Boss\n"
                                                                    "Scene.Forest|Dark forest"));
    helper.scenesList = {{"Forest", "Scene.Forest"}};
    // The name is followed by the long key and then the short one; the bool passed to the lookup
    // picks the short.
    helper.gameModesList = {{"Boss", "Mode.Boss.Long", "Mode.Boss.Short"}};
  }
  ~LocalizationHelperAssetTest() override { engine::Resources::Clear(); }

  LocalizationHelperAsset helper;
};

TEST_F(LocalizationHelperAssetTest, NamesOfListedScenesAndModes) {
  EXPECT_EQ(helper.GetSceneLocalization("Forest"), "Dark forest");
  EXPECT_EQ(helper.GetGameModeLocalization("Boss", false), "Boss fight");
  EXPECT_EQ(helper.GetGameModeLocalization("Boss", true), "Boss");
  // An unlisted scene falls back to its own name.
  EXPECT_EQ(helper.GetSceneLocalization("Desert"), "Desert");
  EXPECT_TRUE(HasLog(LogType::Error, "GetSceneLocalization error scene Desert"));
}

TEST_F(LocalizationHelperAssetTest, UnknownModeOpensTheErrorBoxOncePerCall) {
  // Unlike a scene, an unknown mode is returned with a visible mark.
  EXPECT_EQ(helper.GetGameModeLocalization("Race", true), "Race<ERROR>");
  EXPECT_EQ(helper.GetGameModeLocalization("Race", false), "Race<ERROR>");
  EXPECT_EQ(logs().Count(LogType::Error, "GetGameModeLocalization error gameMode Race"), 2);
  std::vector<OneButtonDialog*> boxes = engine::FindObjectsOfType<OneButtonDialog>();
  // Nothing merges repeated errors: two calls leave two boxes open. The check is fatal because
  // boxes[0] is read next.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->Header(), "Error");
  EXPECT_EQ(boxes[0]->Message(), "Invalid gameMode Race");
  EXPECT_EQ(boxes[0]->ButtonCaption(), "๏̯͡๏﴿");
}

}  // namespace
