// The arena swap: a body tagged "Player" entering the volume copies the new arena's spawn and
// point and destroys the old arena, on every such entry; other bodies change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "match/Level_trigger.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;

// oldArena is a raw pointer to an object that a player's entry destroys, so the tests watch it
// through a Ref taken beforehand.
class LevelTriggerTest : public testsupport::EngineTest {
 protected:
  LevelTriggerTest() {
    engine::Debug::SetConsoleOutput(false);
    spawnTemplate = GameObject::CreateTemplate("ArenaSpawn");
    pointTemplate = GameObject::CreateTemplate("ArenaPoint");
    oldArena = GameObject::Create("OldArena");
    GameObject* volume = GameObject::Create("SwapVolume");
    auto* box = volume->AddComponent<engine::BoxCollider>();
    // Two units wide around the origin, so the volume spans x from -1 to 1, and a walker starting
    // at x = -4 begins well outside it.
    box->SetSize(Vector3(2.f, 4.f, 2.f));
    box->SetIsTrigger(true);
    swap = volume->AddComponent<Level_trigger>();
    swap->Create_enemy_arena_spawn = spawnTemplate;
    swap->Create_enemy_arena_point = pointTemplate;
    swap->destroy_enemy_arena = oldArena;
  }
  // The fixture destroys the templates through its own pointers, so a test may clear the trigger's
  // fields without losing them.
  ~LevelTriggerTest() override {
    for (GameObject* t : {spawnTemplate, pointTemplate}) engine::DestroyImmediate(t);
  }

  // A character with that tag walks through the volume along x.
  void WalkThrough(const std::string& tag) {
    GameObject* go = GameObject::Create("Walker");
    go->SetTag(tag);
    go->transform()->SetPosition(Vector3(-4.f, 1.f, 0.f));
    auto* walker = go->AddComponent<engine::CharacterController>();
    // 80 moves of 0.1 cover 8 units, from x = -4 to about 4, which is past the far side of the
    // volume.
    for (int i = 0; i < 80; ++i) {
      walker->Move(Vector3(0.1f, 0.f, 0.f));
      Step(0.02f);
    }
    EXPECT_GT(walker->transform()->position().x, 3.f) << "it went through";
    engine::DestroyImmediate(go);
    Step(0.02f);
  }
  // Objects of the scene whose names begin with `name` (a copy's name may carry a suffix).
  static int Copies(const std::string& name) {
    const auto all = engine::FindObjectsOfType<engine::Transform>();
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [&name](engine::Transform* t) { return t->gameObject()->name().rfind(name, 0) == 0; }));
  }

  GameObject* spawnTemplate = nullptr;
  GameObject* pointTemplate = nullptr;
  GameObject* oldArena = nullptr;
  Level_trigger* swap = nullptr;
};

TEST_F(LevelTriggerTest, EachPlayerEntryCopiesTheNewArenaAndTheOldOneGoes) {
  // The Ref turns false once its object is destroyed, which a raw pointer could not show.
  engine::Ref<GameObject> old(oldArena);
  WalkThrough("Player");
  EXPECT_EQ(Copies("ArenaSpawn"), 1);
  EXPECT_EQ(Copies("ArenaPoint"), 1);
  EXPECT_FALSE(old) << "the old arena is destroyed";
  // The old arena is already gone on this second entry. The copies must still be made, and the
  // missing arena must not be logged as an error.
  WalkThrough("Player");
  EXPECT_EQ(Copies("ArenaSpawn"), 2) << "every entry copies again";
  EXPECT_EQ(Copies("ArenaPoint"), 2);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(LevelTriggerTest, OtherBodiesChangeNothing) {
  // The lower-case "player" shows that the tag has to match exactly, letter case included.
  for (const char* tag : {"", "Enemy", "player"}) {
    SCOPED_TRACE(tag);
    WalkThrough(tag);
  }
  EXPECT_EQ(Copies("ArenaSpawn"), 0);
  EXPECT_EQ(Copies("ArenaPoint"), 0);
  EXPECT_TRUE(engine::Ref<GameObject>(oldArena)) << "the old arena stays";
}

TEST_F(LevelTriggerTest, AMissingTemplateIsReportedAndTheRestStillHappens) {
  engine::Ref<GameObject> old(oldArena);
  // Only the trigger's field is cleared. The point must still be copied and the old arena
  // destroyed, so one missing template does not end the swap early.
  swap->Create_enemy_arena_spawn = nullptr;
  WalkThrough("Player");
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no Create_enemy_arena_spawn to copy"));
  EXPECT_EQ(Copies("ArenaPoint"), 1);
  EXPECT_FALSE(old);
}

}  // namespace
