/*
 * Drives the units pool through asynchronous creation, parking, reuse and failure, and at the end
 * the pull of rigid body objects. Requests come back as tasks, so the tests step frames and then
 * read the queue, the roots and the counters of the fake unit types. With `holdAssembly` set, a
 * creation stays open until the test finishes or breaks it, or until the pool's `assemblyTimeout`
 * runs out. The pool works on one creation at a time, which is why a stuck one holds up the
 * requests behind it.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/units/TestUnitKind.h"
#include "units/UnitTypeManager.h"
#include "units/UnitsPool.h"

namespace {

using unittest::TestUnit;
using unittest::TestUnitType;

// Registers one type that can park and one that can't, so a test can compare both paths through
// the same pool. The fixture shares ownership of the types, and its destructor clears the
// registrations so that they don't reach the next test.
class PoolTest : public testsupport::EngineTest {
 protected:
  PoolTest() : type(std::make_shared<TestUnitType>("Walker")), fixed(std::make_shared<TestUnitType>("Turret")) {
    // Decides two things in the tests below: `SetUnitCount` gives this type no need, and its units
    // live under `otherRoot` and are destroyed on return.
    fixed->canPark = false;
    engine::Resources::Register("Zombies/Walker", type);
    engine::Resources::Register("Zombies/Turret", fixed);
    pool = UnitsPool::Instance();
  }
  ~PoolTest() override { engine::Resources::Clear(); }

  // Starts a request and steps frames until its task completes, within the limit given to
  // `StepUntil`. A time-out, a faulted task or a unit of another class gives null. `IsFaulted` is
  // tested before `Result` is read. The position (1, 2, 3) is the one the hand-out test looks for.
  TestUnit* Get(TestUnitType* t, bool passive = false) {
    engine::Task<Unit*> got = pool->GetUnit(t, {1, 2, 3}, {1, 0, 0, 0}, passive);
    EXPECT_TRUE(StepUntil([&] { return got.IsCompleted(); }, 20));
    return got.IsCompleted() && !got.IsFaulted() ? dynamic_cast<TestUnit*>(got.Result()) : nullptr;
  }
  // Counts the queue of `type` alone; units of `fixed` and units in play are not in it.
  std::size_t Parked() { return pool->GetUnitsQueue(type.get()).size(); }

  std::shared_ptr<TestUnitType> type;
  std::shared_ptr<TestUnitType> fixed;
  UnitsPool* pool;
};

// A later, smaller request doesn't lower the need: 5 then 3 leaves it at 5, with five units made.
TEST_F(PoolTest, NeedsAreTheLargestAskedAndOnlyParkedUnitsCount) {
  EXPECT_EQ(engine::GameObject::Find("[UnitsPool]"), pool->gameObject());
  pool->SetUnitCount(type.get(), 5);
  StepFrames(3);
  EXPECT_EQ(Parked(), 5u);
  EXPECT_EQ(pool->Count(), 5);
  pool->SetUnitCount(type.get(), 3);
  StepFrames(3);
  EXPECT_EQ(pool->NeedCount(type.get()), 5);
  EXPECT_EQ(pool->Count(), 5);
  EXPECT_EQ(type->made, 5);  // nothing new
  for (const auto& unit : pool->GetUnitsQueue(type.get())) {
    EXPECT_TRUE(unit->InPool);
    EXPECT_EQ(unit->transform()->parent(), pool->poolRoot());
  }
  pool->SetUnitCount(fixed.get(), 4);  // a type that cannot park gets no need
  EXPECT_EQ(pool->Count(), 5);
  EXPECT_EQ(fixed->made, 0);

  // Two in play, one parked: asking for three creates two more parked ones.
  for (int i = 0; i < 4; ++i) Get(type.get());
  // Four of the five parked units were handed out, which leaves one. Asking for three then makes 3
  // - 1 = 2 more, so the type has made 5 + 2 = 7 units.
  EXPECT_EQ(Parked(), 1u);
  pool->SetUnitCount(type.get(), 3);
  StepFrames(3);
  EXPECT_EQ(Parked(), 3u);
  EXPECT_EQ(type->made, 7);
}

TEST_F(PoolTest, ParkedUnitsAreHandedOutOldestFirst) {
  pool->SetUnitCount(type.get(), 3);
  StepFrames(3);
  std::vector<Unit*> order;
  // The order is copied before the first hand-out, because taking units changes the queue.
  for (const auto& unit : pool->GetUnitsQueue(type.get())) order.push_back(unit.get());
  TestUnit* first = Get(type.get(), /*passive=*/true);
  EXPECT_EQ(first, order[0]);
  EXPECT_TRUE(first->active);
  EXPECT_FALSE(first->awake);  // passive: waits to be awakened
  EXPECT_FALSE(first->InPool);
  EXPECT_EQ(first->transform()->parent(), pool->activeRoot());
  EXPECT_EQ(first->transform()->position(), engine::Vector3(1, 2, 3));
  TestUnit* second = Get(type.get(), /*passive=*/false);
  EXPECT_EQ(second, order[1]);
  EXPECT_TRUE(second->awake);

  pool->ReturnUnitInPool(first);
  StepFrames(2);
  EXPECT_TRUE(first->InPool);
  EXPECT_FALSE(first->active);
  EXPECT_EQ(first->transform()->parent(), pool->poolRoot());
  pool->ReturnUnitInPool(first);  // already parked: nothing changes
  StepFrames(2);
  // Three parked, two handed out and one returned leaves 3 - 2 + 1 = 2. A second entry for the
  // unit returned twice would make it 3.
  EXPECT_EQ(Parked(), 2u);
  // The returned unit went to the back of the queue, so the third original comes out before it.
  EXPECT_EQ(Get(type.get()), order[2]);
  EXPECT_EQ(Get(type.get()), first);
}

TEST_F(PoolTest, UnitsOfATypeThatCannotParkLiveUnderOtherAndAreDestroyed) {
  TestUnit* unit = Get(fixed.get());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->transform()->parent(), pool->otherRoot());
  EXPECT_FALSE(unit->InPool);
  // The raw pointer may dangle once the unit is returned, so its end is read through a `Ref`,
  // which turns false when the object is destroyed.
  engine::Ref<TestUnit> ref(unit);
  pool->ReturnUnitInPool(unit);
  StepFrames(2);
  EXPECT_FALSE(ref);
  EXPECT_EQ(pool->GetUnitsQueue(fixed.get()).size(), 0u);
}

TEST_F(PoolTest, AnEmptyQueueWaitsForAssemblyAndHoldsThePool) {
  type->holdAssembly = true;
  engine::Task<Unit*> got = pool->GetUnit(type.get(), {}, {1, 0, 0, 0}, false);
  // Asked while the first creation is still open. `disabledRequested` stays at 1 until that one
  // finishes, then goes to 2 for this request.
  engine::Task<Unit*> next = pool->GetUnit(type.get(), {}, {1, 0, 0, 0}, false);
  StepFrames(5);
  EXPECT_FALSE(got.IsCompleted());
  EXPECT_EQ(type->disabledRequested, 1);  // the second request waits for the pool
  type->FinishAssembly();
  StepFrames(2);
  ASSERT_TRUE(got.IsCompleted());
  EXPECT_EQ(got.Result()->transform()->parent(), pool->activeRoot());
  EXPECT_EQ(type->disabledRequested, 2);
  type->FinishAssembly();
  StepFrames(2);
  EXPECT_TRUE(next.IsCompleted());
}

TEST_F(PoolTest, AUnitThatNeverAssemblesFailsItsCreationAndFreesThePool) {
  pool->assemblyTimeout = 2.f;
  type->holdAssembly = true;
  // Calls the pool directly, as `Get` would step frames until the task completed and so use up the
  // time-out.
  engine::Task<Unit*> stuck = pool->GetUnit(type.get(), {}, {1, 0, 0, 0}, false);
  pool->SetUnitCount(type.get(), 2);  // waits behind it
  StepFrames(6, 0.3f);                // 1.8 s
  EXPECT_FALSE(stuck.IsCompleted());
  // Two more steps of 0.3 s bring the wait to 2.4 s, past the limit of 2 s.
  StepFrames(2, 0.3f);
  ASSERT_TRUE(stuck.IsCompleted());
  EXPECT_TRUE(stuck.IsFaulted());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "did not finish assembling within 2 s"));
  // The pool is free again: the pre-creation runs now.
  EXPECT_EQ(type->disabledRequested, 2);
  type->FinishAssembly();  // the late unit of the given-up creation is thrown away
  // The second finish completes the first pre-created unit, hence one parked. The pool then starts
  // the second one, which is the third request counted below.
  type->FinishAssembly();
  StepFrames(2);
  EXPECT_EQ(Parked(), 1u);
  EXPECT_EQ(type->disabledRequested, 3);
}

TEST_F(PoolTest, AFailedPreCreationLowersTheCountToWhatThePoolHolds) {
  pool->assemblyTimeout = 2.f;
  pool->SetUnitCount(fixed.get(), 1);  // not poolable: no need
  pool->SetUnitCount(type.get(), 4);
  StepFrames(2);
  ASSERT_EQ(Parked(), 4u);
  type->holdAssembly = true;
  pool->SetUnitCount(type.get(), 6);  // the fifth never assembles
  EXPECT_EQ(pool->Count(), 6);
  // Ten steps of 0.3 s make 3 s, enough for one time-out of 2 s but not for two. The first failure
  // alone therefore lowers the need from 6 to the 4 units that are parked.
  StepFrames(10, 0.3f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "did not finish assembling within 2 s"));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "The pool holds 4 of the 6 units of type Walker"));
  EXPECT_EQ(pool->NeedCount(type.get()), 4);
  EXPECT_EQ(pool->Count(), 4);
}

TEST_F(PoolTest, AFailedCreationReleasesThePool) {
  type->holdAssembly = true;
  engine::Task<Unit*> failing = pool->GetUnit(type.get(), {}, {1, 0, 0, 0}, false);
  StepFrames(1);
  // Breaks the creation through its own promise, which is then taken off the list by hand because
  // `FinishAssembly` isn't used here.
  type->pending.front().SetException(std::make_exception_ptr(std::runtime_error("assembly broke")));
  type->pending.pop_front();
  StepFrames(2);
  EXPECT_TRUE(failing.IsFaulted());
  type->holdAssembly = false;
  // A pool still held by the failed creation would leave this request waiting, and `Get` would
  // return null.
  EXPECT_NE(Get(type.get()), nullptr);
}

}  // namespace

#include "units/UnitsRigidbodyPull.h"

namespace {

TEST_F(PoolTest, RigidBodyObjectsAreReusedOldestFirst) {
  UnitsRigidbodyPull* bodies = UnitsRigidbodyPull::Instanse();
  engine::Transform* a = bodies->GetRigidbodyObject();
  engine::Transform* b = bodies->GetRigidbodyObject();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->gameObject()->activeSelf());
  EXPECT_EQ(a->gameObject()->layer(), 16);
  // Returned in the order a, b, and handed out again below in the same order: first in, first out.
  // A stack would give b first.
  bodies->ReturnRigidbodyObject(a);
  bodies->ReturnRigidbodyObject(b);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  EXPECT_EQ(bodies->GetRigidbodyObject(), a);
  EXPECT_TRUE(a->gameObject()->activeSelf());
  EXPECT_EQ(bodies->GetRigidbodyObject(), b);
}

}  // namespace
