/*
 * Checks that looking up the task manager yields null until one exists in a scene, and then keeps
 * returning that one after a scene load.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "seams/PlayerTaskManager.h"
#include "tests/support/EngineFixture.h"

namespace {

class PlayerTaskManagerTest : public testsupport::EngineTest {};

TEST_F(PlayerTaskManagerTest, ManagerIsFoundNotMadeAndKeptAcrossScenesOnceFound) {
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  EXPECT_EQ(PlayerTaskManager::instance(), nullptr);
  EXPECT_TRUE(engine::FindObjectsOfType<PlayerTaskManager>().empty()) << "nothing is made";

  auto* manager = engine::GameObject::Create("tasks")->AddComponent<PlayerTaskManager>();
  // This lookup must come before the load, as being found is part of the case.
  EXPECT_EQ(PlayerTaskManager::instance(), manager);
  engine::SceneManager::LoadScene("Next");
  Step();
  EXPECT_EQ(PlayerTaskManager::instance(), manager);
}

}  // namespace
