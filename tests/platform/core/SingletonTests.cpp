/*
 * Checks how Singleton finds, makes and keeps a single component instance, and how LiveRegistry
 * tracks enabled ones. Each service type wraps Singleton::Get with its own options, so calling
 * Instance repeatedly exercises the same lookup before and after objects are destroyed or a scene
 * is loaded. Loading the empty "Next" scene separates instances tied to a scene from persistent
 * ones. Registered resources are cleared after each test, since they are reached through static
 * calls.
 */
#include <gtest/gtest.h>

#include "platform/core/LiveRegistry.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Singleton.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::SceneManager;

namespace {

struct SceneService : engine::Component {
  static SceneService* Instance() { return engine::Singleton<SceneService>::Get(); }
  int created = 0;
};

struct LastingService : engine::Component {
  static LastingService* Instance() {
    // The callback counts creations, so a count still at 1 after a load shows that the instance
    // was kept and not set up again.
    return engine::Singleton<LastingService>::Get(
        {.persistent = true, .onCreated = [](LastingService& s) { ++s.inits; }});
  }
  int inits = 0;
};

struct TemplatedService : engine::Component {
  static TemplatedService* Instance() { return engine::Singleton<TemplatedService>::Get({.fromTemplate = true}); }
  int setting = 0;
};

struct PlacedOnly : engine::Component {
  static PlacedOnly* Instance() { return engine::Singleton<PlacedOnly>::Get({.findOnly = true}); }
};

class SingletonTest : public testsupport::EngineTest {
 protected:
  SingletonTest() {
    // The builder is empty, so after the load any service found either survived or was made on
    // request.
    SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  }
  ~SingletonTest() override { engine::Resources::Clear(); }
};

TEST_F(SingletonTest, FindsTheSceneInstanceBeforeMakingOne) {
  auto* placed = GameObject::Create("placed")->AddComponent<SceneService>();
  EXPECT_EQ(SceneService::Instance(), placed);
  // Removed at once, not at the end of the frame, so the next Instance call has nothing to find
  // and must make one.
  engine::DestroyImmediate(placed->gameObject());
  SceneService* made = SceneService::Instance();
  ASSERT_NE(made, nullptr);
  // A made instance sits on an object named after its type in square brackets.
  EXPECT_EQ(made->gameObject()->name(), "[SceneService]");
  EXPECT_EQ(SceneService::Instance(), made);
  EXPECT_EQ(engine::FindObjectsOfType<SceneService>().size(), 1u);
}

TEST_F(SingletonTest, SceneSingletonsAreMadeAgainAfterALoadAndPersistentOnesSurvive) {
  SceneService* scoped = SceneService::Instance();
  // Marks the old instance. A new one starts at 0, which tells them apart even if it were
  // allocated at the same address.
  scoped->created = 1;
  LastingService* lasting = LastingService::Instance();
  SceneManager::LoadScene("Next");
  Step();
  SceneService* fresh = SceneService::Instance();
  EXPECT_EQ(fresh->created, 0);
  EXPECT_EQ(LastingService::Instance(), lasting);
  EXPECT_EQ(lasting->inits, 1);
}

TEST_F(SingletonTest, MadeFromItsManagersTemplateWhenThereIsOne) {
  GameObject* tmpl = GameObject::CreateTemplate("TemplatedService");
  tmpl->AddComponent<TemplatedService>()->setting = 9;
  // The lookup path is "Managers/" followed by the type's name, so renaming the type means
  // renaming the resource.
  engine::Resources::RegisterObject("Managers/TemplatedService", tmpl);
  TemplatedService* s = TemplatedService::Instance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->setting, 9);
  // The setting of 9 came from the template, yet the instance is a separate live object and not
  // the template itself.
  EXPECT_FALSE(s->gameObject()->isTemplate());
  engine::DestroyImmediate(tmpl);
}

TEST_F(SingletonTest, FindOnlyNeverMakesOneAndFindsOneThatIsPlacedLater) {
  // A failed lookup must not be remembered as final: the instance placed below has to be found by
  // the next call.
  EXPECT_EQ(PlacedOnly::Instance(), nullptr);
  EXPECT_TRUE(engine::FindObjectsOfType<PlacedOnly>().empty());
  auto* placed = GameObject::Create("placed")->AddComponent<PlacedOnly>();
  EXPECT_EQ(PlacedOnly::Instance(), placed);
  engine::DestroyImmediate(placed->gameObject());
  EXPECT_EQ(PlacedOnly::Instance(), nullptr);
}

// One service whose options each case sets, to compare how they keep it across a load.
struct RunService : engine::Component {
  // Static because Instance takes no arguments. Each case overwrites the options before its first
  // call to Instance.
  static inline engine::SingletonOptions<RunService> options;
  static inline int acquired = 0;
  static RunService* Instance() { return engine::Singleton<RunService>::Get(options); }
};

TEST_F(SingletonTest, PersistentWhenFoundKeepsAPlacedInstanceAcrossLoads) {
  enum Placement { kMade, kPlacedAtRoot, kPlacedUnderAParent };
  struct Case {
    const char* label;
    bool persistent;
    bool persistentWhenFound;
    Placement placement;
    bool kept;
  };
  // persistent applies to an instance that Get makes, persistentWhenFound to one that it finds in
  // the scene. A row that sets just the flag for the other origin therefore loses its instance in
  // the load.
  const std::vector<Case> cases = {
      {"placed, persistent only", true, false, kPlacedAtRoot, false},
      {"placed, persistent when found", false, true, kPlacedAtRoot, true},
      {"placed under a parent, persistent when found", false, true, kPlacedUnderAParent, true},
      {"made, persistent when found only", false, true, kMade, false},
      {"made, both", true, true, kMade, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunService::options = {.persistent = c.persistent,
                           .persistentWhenFound = c.persistentWhenFound,
                           .onAcquired = [](RunService&) { ++RunService::acquired; }};
    RunService::acquired = 0;
    // Stays null when nothing is placed, in which case Instance has to make the service.
    GameObject* root = nullptr;
    if (c.placement == kPlacedAtRoot) {
      root = GameObject::Create("placed");
      root->AddComponent<RunService>();
    } else if (c.placement == kPlacedUnderAParent) {
      root = GameObject::Create("holder");
      GameObject::Create("placed", root->transform())->AddComponent<RunService>();
    }
    engine::Ref<RunService> first = RunService::Instance();
    ASSERT_TRUE(first);
    if (root != nullptr) {
      // Keeping a child alive must not detach it: its root is still the holder.
      EXPECT_EQ(first->transform()->root()->gameObject(), root);
    }

    SceneManager::LoadScene("Next");
    Step();
    ASSERT_EQ(static_cast<bool>(first), c.kept);
    if (c.kept) {
      EXPECT_EQ(RunService::Instance(), first.get());
      // onAcquired ran for the first call only; asking again after the load returns the same
      // instance without a second acquisition.
      EXPECT_EQ(RunService::acquired, 1);
      EXPECT_EQ(engine::FindObjectsOfType<RunService>().size(), 1u);
      // A kept instance would survive into the next case and be found there. Destroying the root
      // also removes the holder of a parented one.
      engine::DestroyImmediate(first->transform()->root()->gameObject());
    }
  }
}

struct SpawnPoint : engine::Component {
  void OnEnable() override { engine::LiveRegistry<SpawnPoint>::Join(this); }
  void OnDisable() override { engine::LiveRegistry<SpawnPoint>::Leave(this); }
};

TEST_F(SingletonTest, RegistryHoldsExactlyTheEnabledMembers) {
  auto* a = GameObject::Create("a")->AddComponent<SpawnPoint>();
  auto* b = GameObject::Create("b")->AddComponent<SpawnPoint>();
  EXPECT_EQ(engine::LiveRegistry<SpawnPoint>::All(), (std::vector<SpawnPoint*>{a, b}));
  // Disabling the component and deactivating its object are two different routes to OnDisable, and
  // both must leave the registry.
  a->SetEnabled(false);
  b->gameObject()->SetActive(false);
  EXPECT_EQ(engine::LiveRegistry<SpawnPoint>::Count(), 0u);
  a->SetEnabled(true);
  engine::Destroy(a->gameObject());
  // Destroy is deferred, so the member still counts until the Step below; b stays out because its
  // object is inactive.
  EXPECT_EQ(engine::LiveRegistry<SpawnPoint>::Count(), 1u);
  Step();
  EXPECT_EQ(engine::LiveRegistry<SpawnPoint>::Count(), 0u);
}

}  // namespace
