/*
 * Checks scene loading, activation and unloading through SceneManager on an engine that is
 * advanced one frame at a time. The fixture registers three scenes in its constructor, and the
 * tests then request loads by name or by build index and call Step to let them take effect. Ref
 * handles taken beforehand show what a load destroyed, because a Ref tests false once its object
 * is gone. The builders make one named object per scene, so finding that name proves the scene was
 * built.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Recorder.h"

using engine::GameObject;
using engine::LoadSceneMode;
using engine::Ref;
using engine::Scene;
using engine::SceneManager;
using Log = std::vector<std::string>;

namespace {

// Reads a field its scene builder sets after adding it.
struct Configured : engine::Component {
  int value = 0;
  // Starts at -1 so that an Awake that never ran can be told apart from one that ran too early and
  // saw 0.
  int seenInAwake = -1;
  void Awake() override { seenInAwake = value; }
};

class SceneTest : public testsupport::EngineTest {
 protected:
  // Registration order fixes the build indices: "Start" is 0, "Level" 1 and "Overlay" 2.
  // Reordering these calls breaks the tests that use an index.
  SceneTest() {
    SceneManager::RegisterScene("Start", [](Scene&) { GameObject::Create("start object"); });
    // The trailing 3 spreads an asynchronous load over three frames, seen below as progress 0.3,
    // 0.6 and 0.9. A plain LoadScene of the same scene still finishes in one Step.
    SceneManager::RegisterScene(
        "Level",
        [](Scene&) {
          auto* c = GameObject::Create("level object")->AddComponent<Configured>();
          // Runs after AddComponent has returned, so Awake sees 7 only if waking is put off until
          // the builder is done.
          c->value = 7;
        },
        3);
    SceneManager::RegisterScene("Overlay", [](Scene&) { GameObject::Create("overlay object"); });
  }
};

TEST_F(SceneTest, SingleLoadReplacesTheScenesButKeepsPersistentObjects) {
  Ref<GameObject> loose = GameObject::Create("loose");
  Ref<GameObject> kept = GameObject::Create("kept");
  engine::DontDestroyOnLoad(kept.get());
  std::vector<std::string> events;
  SceneManager::sceneLoaded().Add([&](Scene& s, LoadSceneMode) { events.push_back("loaded " + s.name()); });
  SceneManager::sceneUnloaded().Add([&](Scene& s) { events.push_back("unloaded " + s.name()); });
  SceneManager::activeSceneChanged().Add([&](Scene*, Scene* s) { events.push_back("active " + (s ? s->name() : "")); });

  SceneManager::LoadScene("Start");
  EXPECT_TRUE(loose);  // a load happens at the start of the next frame
  Step();
  EXPECT_FALSE(loose);
  EXPECT_TRUE(kept);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Start");
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 0);
  EXPECT_NE(GameObject::Find("start object"), nullptr);
  EXPECT_NE(GameObject::Find("kept"), nullptr);
  // The order is part of the contract: the old scene goes first, then the active scene changes,
  // and sceneLoaded comes last.
  EXPECT_EQ(events, (std::vector<std::string>{"unloaded Untitled", "active Start", "loaded Start"}));

  // Index 2 is "Overlay". An additive load leaves "Start" in place and active, hence two scenes
  // afterwards.
  SceneManager::LoadScene(2, LoadSceneMode::Additive);
  Step();
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Start");
  EXPECT_NE(GameObject::Find("overlay object"), nullptr);
}

TEST_F(SceneTest, ObjectsMadeByABuilderWakeAfterTheBuilderHasSetThemUp) {
  SceneManager::LoadScene("Level");
  Step();
  auto* c = engine::FindObjectOfType<Configured>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->seenInAwake, 7);
}

TEST_F(SceneTest, AsyncLoadWithHeldActivationWaitsAtNinetyPercent) {
  auto op = SceneManager::LoadSceneAsync("Level");
  ASSERT_NE(op, nullptr);
  op->SetAllowSceneActivation(false);
  bool completed = false;
  op->completed.Add([&](engine::AsyncOperation& o) { completed = o.isDone(); });

  std::vector<float> progress;
  // Three frames reach 0.9; the two extra ones show that progress stays there while activation is
  // held.
  for (int i = 0; i < 5; ++i) {
    Step();
    progress.push_back(op->progress());
  }
  EXPECT_NEAR(progress[0], 0.3f, 1e-5f);
  EXPECT_NEAR(progress[1], 0.6f, 1e-5f);
  EXPECT_NEAR(progress[4], 0.9f, 1e-5f);
  EXPECT_FALSE(op->isDone());
  // The scene's objects must not be visible before activation, even though loading has gone as far
  // as it can.
  EXPECT_EQ(engine::FindObjectOfType<Configured>(), nullptr);

  // A second load queues behind the held one.
  auto overlay = SceneManager::LoadSceneAsync("Overlay", LoadSceneMode::Additive);
  StepFrames(3);
  EXPECT_FALSE(overlay->isDone());

  op->SetAllowSceneActivation(true);
  // The held load completes in this frame and the queued one in the next, so the two need separate
  // Steps.
  Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(completed);
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Level");
  Step();
  EXPECT_TRUE(overlay->isDone());
  EXPECT_EQ(SceneManager::sceneCount(), 2);
}

TEST_F(SceneTest, UnknownScenesAreRefusedWithAnError) {
  // The asynchronous form reports refusal by returning null; LoadScene returns nothing here, so
  // the error log is what shows it.
  EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
  SceneManager::LoadScene(42);
  Step();
  EXPECT_TRUE(HasLog(engine::LogType::Error, "'Nowhere' couldn't be loaded"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "build index 42"));
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Untitled");
}

TEST_F(SceneTest, UnloadAndMoveBetweenScenes) {
  SceneManager::LoadScene("Start");
  // Both requests are carried out in the one Step below, in the order made. Reversed, the single
  // load would replace the overlay.
  SceneManager::LoadScene("Overlay", LoadSceneMode::Additive);
  Step();
  Ref<GameObject> moved = GameObject::Create("moved");
  Scene* overlay = SceneManager::GetSceneByName("Overlay");
  SceneManager::MoveGameObjectToScene(moved.get(), overlay);
  EXPECT_EQ(moved->scene(), overlay);
  Ref<GameObject> stays = GameObject::Find("start object");

  auto op = SceneManager::UnloadSceneAsync("Overlay");
  Step();
  EXPECT_TRUE(op->isDone());
  // The object was created outside the overlay, so its destruction shows that the move made it
  // share that scene's lifetime.
  EXPECT_FALSE(moved);
  EXPECT_TRUE(stays);
  EXPECT_EQ(SceneManager::GetSceneByName("Overlay"), nullptr);
}

TEST_F(SceneTest, LoadingFromInsideACallbackIsSafe) {
  struct Loader : engine::Component {
    void Update() override { SceneManager::LoadScene("Start"); }
  };
  Log& log = calls();
  GameObject* go = GameObject::Create("loader");
  go->AddComponent<Loader>();
  go->AddComponent<testsupport::Recorder>(&log);
  Step();
  // The first Step runs Update, which only requests the load; the second performs it and destroys
  // the object that asked.
  Step();
  EXPECT_EQ(GameObject::Find("loader"), nullptr);
  EXPECT_EQ(log.back(), "OnDestroy");
}

}  // namespace
