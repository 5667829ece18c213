/*
 * Checks a pool of components that is reached through one shared instance and keeps returned
 * objects in first-in, first-out queues, one for each type named in the call. A test spawns
 * components, gives them to ReturnObject and reads them back with TryGetObject, which answers null
 * when the queue has nothing left to give. Where an object waits is visible in the scene tree:
 * under "Pool" while stored and under "Active" once handed out. Destroyed objects, bad returns, a
 * missing holder and a scene change are covered as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundations/ObjectsPool.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "tests/support/EngineFixture.h"

namespace {

// Two levels of inheritance let one Zombie be returned under its own type or under its base.
class Enemy : public engine::Component {};
class Zombie : public Enemy {};

class ObjectsPoolTest : public testsupport::EngineTest {
 protected:
  template <class T>
  T* Spawn(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<T>();
  }
  // Looks the holder up by name on each call, so a test holds no pointer to one that has been
  // destroyed.
  static engine::Transform* Holder(ObjectsPool* pool, const char* name) { return pool->transform()->Find(name); }
};

TEST_F(ObjectsPoolTest, InstanceIsMadeOnceWithItsHolders) {
  ObjectsPool* pool = ObjectsPool::Instance();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->gameObject()->name(), "[ObjectsPool]");
  EXPECT_EQ(ObjectsPool::Instance(), pool);
  EXPECT_EQ(pool->transform()->childCount(), 2);
  EXPECT_NE(Holder(pool, "Pool"), nullptr);
  EXPECT_NE(Holder(pool, "Active"), nullptr);
}

TEST_F(ObjectsPoolTest, HandsObjectsOutOldestFirst) {
  ObjectsPool* pool = ObjectsPool::Instance();
  Zombie* a = Spawn<Zombie>("a");
  Zombie* b = Spawn<Zombie>("b");
  EXPECT_EQ(pool->TryGetObject<Zombie>(), nullptr);
  pool->ReturnObject(a);
  pool->ReturnObject(b);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), a);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), b);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), nullptr);
}

TEST_F(ObjectsPoolTest, QueueIsChosenByTheNamedTypeNotTheObjectsType) {
  ObjectsPool* pool = ObjectsPool::Instance();
  Zombie* asBase = Spawn<Zombie>("as base");
  // The explicit argument matters: left to deduction, the call would use Zombie and fill the other
  // queue.
  pool->ReturnObject<Enemy>(asBase);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), nullptr);
  EXPECT_EQ(pool->TryGetObject<Enemy>(), asBase);

  Zombie* asDerived = Spawn<Zombie>("as derived");
  pool->ReturnObject<Zombie>(asDerived);
  EXPECT_EQ(pool->TryGetObject<Enemy>(), nullptr);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), asDerived);
}

TEST_F(ObjectsPoolTest, ObjectsMoveBetweenHoldersAndKeepTheirState) {
  ObjectsPool* pool = ObjectsPool::Instance();
  Zombie* z = Spawn<Zombie>("z");
  // Made inactive first, so the later checks show that neither returning nor taking an object
  // switches it on.
  z->gameObject()->SetActive(false);

  pool->ReturnObject(z);
  EXPECT_EQ(z->transform()->parent(), Holder(pool, "Pool"));
  EXPECT_FALSE(z->gameObject()->activeSelf());

  ASSERT_EQ(pool->TryGetObject<Zombie>(), z);
  EXPECT_EQ(z->transform()->parent(), Holder(pool, "Active"));
  EXPECT_FALSE(z->gameObject()->activeSelf());

  pool->ReturnObject(z);
  EXPECT_EQ(z->transform()->parent(), Holder(pool, "Pool"));
}

TEST_F(ObjectsPoolTest, ObjectDestroyedWhilePooledIsNeverHandedOut) {
  struct Case {
    const char* name;
    void (*destroy)(Zombie*);
    bool stepFrame;
  };
  const Case cases[] = {
      {"destroy immediate", [](Zombie* z) { engine::DestroyImmediate(z->gameObject()); }, false},
      {"destroy at end of frame", [](Zombie* z) { engine::Destroy(z->gameObject()); }, true},
      {"component only", [](Zombie* z) { engine::DestroyImmediate(z); }, false},
  };
  // The cases run one after another in the same test, so each must leave the Zombie queue empty
  // for the next; the final null check confirms it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectsPool* pool = ObjectsPool::Instance();
    Zombie* doomed = Spawn<Zombie>("doomed");
    Zombie* kept = Spawn<Zombie>("kept");
    pool->ReturnObject(doomed);
    pool->ReturnObject(kept);
    c.destroy(doomed);
    // Destroy takes effect only at the end of the frame, so that case needs a step before the
    // object is gone.
    if (c.stepFrame) Step();
    // The doomed object was returned first and would be next in line, so getting the kept one
    // proves that the dead entry was skipped.
    EXPECT_EQ(pool->TryGetObject<Zombie>(), kept);
    EXPECT_EQ(pool->TryGetObject<Zombie>(), nullptr);
  }
}

TEST_F(ObjectsPoolTest, BadReturnsAreLoggedAndIgnored) {
  ObjectsPool* pool = ObjectsPool::Instance();
  pool->ReturnObject<Zombie>(nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "null object"));

  Zombie* z = Spawn<Zombie>("twice");
  pool->ReturnObject(z);
  pool->ReturnObject(z);
  // Naming another type does not get round the duplicate check, so this return and the one before
  // it make the two logged errors.
  pool->ReturnObject<Enemy>(z);
  EXPECT_EQ(logs().Count(engine::LogType::Error, "already holds 'twice'"), 2);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), z);
  EXPECT_EQ(pool->TryGetObject<Zombie>(), nullptr);
  EXPECT_EQ(pool->TryGetObject<Enemy>(), nullptr);
}

TEST_F(ObjectsPoolTest, LostHolderIsLoggedAndTheObjectStaysPut) {
  ObjectsPool* pool = ObjectsPool::Instance();
  engine::Transform* parent = engine::GameObject::Create("parent")->transform();
  // A parent of its own makes staying put distinguishable from being moved to the scene root.
  Zombie* z = engine::GameObject::Create("z", parent)->AddComponent<Zombie>();
  engine::DestroyImmediate(Holder(pool, "Pool")->gameObject());

  pool->ReturnObject(z);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no 'Pool' holder"));
  EXPECT_EQ(z->transform()->parent(), parent);
  // The failed move does not cost the object its place in the queue.
  EXPECT_EQ(pool->TryGetObject<Zombie>(), z);
  EXPECT_EQ(z->transform()->parent(), Holder(pool, "Active"));
}

TEST_F(ObjectsPoolTest, SceneLoadBringsAFreshEmptyPool) {
  engine::SceneManager::RegisterScene("First", [](engine::Scene&) {});
  engine::SceneManager::RegisterScene("Second", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("First");
  Step();

  // A Ref turns false when its object is destroyed, whereas a raw pointer would be left dangling
  // after the second load.
  engine::Ref<ObjectsPool> old = ObjectsPool::Instance();
  old->ReturnObject(Spawn<Zombie>("pooled"));

  engine::SceneManager::LoadScene("Second");
  Step();
  EXPECT_FALSE(old) << "the pool outlived its scene";

  ObjectsPool* fresh = ObjectsPool::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->gameObject()->scene(), engine::SceneManager::GetActiveScene());
  EXPECT_EQ(fresh->TryGetObject<Zombie>(), nullptr);
  EXPECT_NE(Holder(fresh, "Pool"), nullptr);
  EXPECT_NE(Holder(fresh, "Active"), nullptr);
}

}  // namespace
