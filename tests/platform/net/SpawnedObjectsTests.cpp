// A peer's registry of objects by net id: lookups, and the net id order of All(), whatever the
// order objects come and go in.

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/SpawnedObjects.h"
#include "tests/support/EngineFixture.h"

namespace {

// Applies the same adds and removals to a SpawnedObjects and to a std::map, then compares the two
// through ExpectSame(). The map serves as the model because it keeps its keys sorted, so walking
// it yields the order All() must have. One test scripts the awkward steps and compares after each,
// one churns at random and compares at the end, and one covers an entry whose object is destroyed
// while still registered.
class SpawnedObjectsTest : public testsupport::EngineTest {
 protected:
  engine::NetworkIdentity* Make() {
    return engine::GameObject::Create("Object")->AddComponent<engine::NetworkIdentity>();
  }
  // The registry agrees with `model` for every id up to `top`, and All() lists the model's
  // objects in id order.
  static void ExpectSame(const engine::SpawnedObjects& objects,
                         const std::map<std::uint32_t, engine::NetworkIdentity*>& model, std::uint32_t top) {
    for (std::uint32_t id = 0; id <= top; ++id) {
      auto it = model.find(id);
      engine::NetworkIdentity* expected = it == model.end() ? nullptr : it->second;
      // A failed ASSERT leaves this function but not the test that called it. Id 0 is never added,
      // so the loop also covers an absent id.
      ASSERT_EQ(objects.Find(id), expected) << "net id " << id;
      ASSERT_EQ(objects.Contains(id), expected != nullptr) << "net id " << id;
    }
    std::vector<engine::NetworkIdentity*> inOrder;
    for (const auto& [id, identity] : model) inOrder.push_back(identity);
    EXPECT_EQ(objects.All(), inOrder);
    EXPECT_EQ(objects.size(), model.size());
  }
};

TEST_F(SpawnedObjectsTest, AddsInAnyOrderReplacementsAndRemovalsKeepLookupsAndNetIdOrder) {
  engine::SpawnedObjects objects;
  std::map<std::uint32_t, engine::NetworkIdentity*> model;
  std::vector<engine::NetworkIdentity*> pool;
  for (int i = 0; i < 12; ++i) pool.push_back(Make());
  // Rising ids (a server's), a gap, ids below and between those known, one id taken again.
  struct Step {
    bool add;
    std::uint32_t netId;
    int object;
  };
  // Adding 5 a second time replaces object 4 by object 6 and leaves the size at 5; removing 9,
  // which was never added, changes nothing. The ids left at the end are 1, 2, 4, 5, 8 and 39. A
  // removal ignores its object index.
  const Step steps[] = {{true, 1, 0},  {true, 2, 1},  {true, 3, 2},  {true, 7, 3},  {true, 5, 4},   {false, 2, 0},
                        {true, 4, 5},  {true, 5, 6},  {false, 1, 0}, {false, 9, 0}, {true, 2, 7},   {false, 7, 0},
                        {true, 40, 8}, {true, 39, 9}, {false, 3, 0}, {true, 1, 10}, {false, 40, 0}, {true, 8, 11}};
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << (step.add ? "add " : "remove ") << step.netId);
    if (step.add) {
      objects.Add(step.netId, pool[step.object]);
      model[step.netId] = pool[step.object];
    } else {
      objects.Remove(step.netId);
      model.erase(step.netId);
    }
    ExpectSame(objects, model, 45);
  }
}

TEST_F(SpawnedObjectsTest, AManyObjectsRegistryMatchesAMapThroughRandomChurn) {
  engine::SpawnedObjects objects;
  std::map<std::uint32_t, engine::NetworkIdentity*> model;
  std::mt19937 random(7);
  std::uint32_t next = 1;
  for (int round = 0; round < 400; ++round) {
    // Rolls 0 to 5 add and 6 to 9 remove, so the registry tends to grow. The fixed seed repeats
    // the same sequence in every run.
    std::uint32_t roll = random() % 10;
    if (roll < 6) {
      engine::NetworkIdentity* made = Make();
      objects.Add(next, made);
      model[next++] = made;
    } else if (!model.empty()) {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      // Comes before the erase, which invalidates the iterator that supplies the id.
      objects.Remove(it->first);
      model.erase(it);
    }
  }
  ExpectSame(objects, model, next + 2);
}

TEST_F(SpawnedObjectsTest, ADestroyedObjectIsNotFoundButStaysRegisteredUntilRemoved) {
  engine::SpawnedObjects objects;
  engine::NetworkIdentity* first = Make();
  engine::NetworkIdentity* second = Make();
  objects.Add(1, first);
  objects.Add(2, second);
  engine::DestroyImmediate(first->gameObject());
  EXPECT_EQ(objects.Find(1), nullptr);
  EXPECT_TRUE(objects.Contains(1));
  EXPECT_EQ(objects.All(), std::vector<engine::NetworkIdentity*>{second});
  objects.Remove(1);
  EXPECT_FALSE(objects.Contains(1));
  EXPECT_EQ(objects.Find(2), second);
}

}  // namespace
