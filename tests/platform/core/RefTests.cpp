// The weak handle: what a Ref reads while its object lives, once it is gone, and how handle
// blocks are shared, freed and reused.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Ref;

namespace {

// An interface that engine objects implement, as the game's damage receivers do.
class IProbe {
 public:
  virtual ~IProbe() = default;
  virtual int Value() const = 0;
};

class ProbeComponent : public Component, public IProbe {
 public:
  int Value() const override { return 7; }
};

class ProbeAsset : public Object, public IProbe {
 public:
  ProbeAsset() : Object("asset") {}
  int Value() const override { return 9; }
};

// One way an object is made and one way it goes away.
struct Lifetime {
  std::string name;
  // Makes the object; returns it as an engine object and as the interface it implements.
  std::function<std::pair<Object*, IProbe*>(std::unique_ptr<ProbeAsset>& owned)> make;
  std::function<void(testsupport::EngineTest& test, Object* object, std::unique_ptr<ProbeAsset>& owned)> end;
};

void PrintTo(const Lifetime& lifetime, std::ostream* out) { *out << lifetime.name; }

class RefTest : public testsupport::EngineTest, public ::testing::WithParamInterface<Lifetime> {
 public:
  void EndOfFrame() { Step(); }
};

std::pair<Object*, IProbe*> MakeComponent(std::unique_ptr<ProbeAsset>&) {
  GameObject* go = GameObject::Create("probe");
  ProbeComponent* component = go->AddComponent<ProbeComponent>();
  return {component, component};
}

std::pair<Object*, IProbe*> MakeAsset(std::unique_ptr<ProbeAsset>& owned) {
  owned = std::make_unique<ProbeAsset>();
  return {owned.get(), owned.get()};
}

const Lifetime kLifetimes[] = {
    {"ComponentWhoseObjectIsDestroyedAtTheEndOfTheFrame", MakeComponent,
     [](testsupport::EngineTest& test, Object* object, std::unique_ptr<ProbeAsset>&) {
       engine::Destroy(static_cast<Component*>(object)->gameObject());
       static_cast<RefTest&>(test).EndOfFrame();
     }},
    {"ComponentDestroyedImmediately", MakeComponent,
     [](testsupport::EngineTest&, Object* object, std::unique_ptr<ProbeAsset>&) {
       engine::DestroyImmediate(static_cast<Component*>(object));
     }},
    {"GameObjectDestroyedImmediately", MakeComponent,
     [](testsupport::EngineTest&, Object* object, std::unique_ptr<ProbeAsset>&) {
       engine::DestroyImmediate(static_cast<Component*>(object)->gameObject());
     }},
    {"PlainObjectDeleted", MakeAsset,
     [](testsupport::EngineTest&, Object*, std::unique_ptr<ProbeAsset>& owned) { owned.reset(); }},
};

TEST_P(RefTest, EveryKindOfRefReadsTheObjectWhileItLivesAndNullAfter) {
  const Lifetime& lifetime = GetParam();
  std::unique_ptr<ProbeAsset> owned;
  auto [object, probe] = lifetime.make(owned);

  Ref<Object> asObject = object;
  Ref<IProbe> asInterface = probe;
  Ref<IProbe> copied = asInterface;
  Ref<IProbe> movedFrom = asInterface;
  Ref<IProbe> moved = std::move(movedFrom);
  Ref<IProbe> assigned;
  assigned = copied;
  Ref<const Object> converted = asObject;
  const void* key = asObject.key();

  EXPECT_EQ(asObject.get(), object);
  for (const Ref<IProbe>* ref : {&asInterface, &copied, &moved, &assigned}) {
    ASSERT_TRUE(*ref);
    EXPECT_EQ(ref->get(), probe);
    EXPECT_EQ((*ref)->Value(), probe->Value());
    EXPECT_EQ(ref->key(), key);  // one block per object, whatever the Ref's type
  }
  EXPECT_FALSE(movedFrom);
  EXPECT_EQ(converted.get(), object);
  EXPECT_TRUE(asInterface == asObject);  // the same object seen through different types
  EXPECT_TRUE(asObject == asInterface);
  EXPECT_FALSE(asInterface == Ref<Object>());
  EXPECT_FALSE(asInterface == nullptr);
  EXPECT_TRUE(engine::IsAlive(converted));

  lifetime.end(*this, object, owned);

  for (const Ref<IProbe>* ref : {&asInterface, &copied, &moved, &assigned}) {
    EXPECT_FALSE(*ref);
    EXPECT_EQ(ref->get(), nullptr);
    EXPECT_EQ(ref->key(), key);  // a map keyed by it still finds its entry
  }
  EXPECT_EQ(asObject.get(), nullptr);
  EXPECT_FALSE(engine::IsAlive(converted));
  EXPECT_TRUE(asInterface == asObject);  // both dead
  EXPECT_TRUE(asInterface == Ref<Object>());
  EXPECT_TRUE(asInterface == nullptr);

  Ref<IProbe> copyOfDead = asInterface;
  EXPECT_FALSE(copyOfDead);
  EXPECT_EQ(copyOfDead.key(), key);
}

// The game object a component sits on, which outlives the component in some cases.
GameObject* HostOf(Object* object) {
  auto* component = dynamic_cast<Component*>(object);
  return component != nullptr ? component->gameObject() : nullptr;
}

TEST_P(RefTest, TheHandleBlockIsFreedOnceTheObjectAndItsLastRefAreGone) {
  const Lifetime& lifetime = GetParam();
  const std::size_t before = engine::detail::HandleBlocksInUse();
  {
    // Refs outlive the object.
    std::unique_ptr<ProbeAsset> owned;
    auto [object, probe] = lifetime.make(owned);
    Ref<IProbe> ref = probe;
    Ref<Object> other = object;
    Ref<GameObject> host = HostOf(object);
    lifetime.end(*this, object, owned);
    EXPECT_GT(engine::detail::HandleBlocksInUse(), before);  // still held by the Refs
    if (host) engine::DestroyImmediate(host.get());
  }
  EXPECT_EQ(engine::detail::HandleBlocksInUse(), before);
  {
    // The object outlives its Refs.
    std::unique_ptr<ProbeAsset> owned;
    auto [object, probe] = lifetime.make(owned);
    { Ref<IProbe> ref = probe; }
    EXPECT_TRUE(Ref<Object>(object));
    Ref<GameObject> host = HostOf(object);
    lifetime.end(*this, object, owned);
    if (host) engine::DestroyImmediate(host.get());
  }
  EXPECT_EQ(engine::detail::HandleBlocksInUse(), before);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, RefTest, ::testing::ValuesIn(kLifetimes),
                         [](const ::testing::TestParamInfo<Lifetime>& info) { return info.param.name; });

class RefStoreTest : public testsupport::EngineTest {};

TEST_F(RefStoreTest, AHeldBlockIsNeverGivenToANewObject) {
  auto dead = std::make_unique<ProbeAsset>();
  Ref<ProbeAsset> old = dead.get();
  const void* oldKey = old.key();
  dead.reset();

  // More objects alive at once than the store has blocks to spare: every free block is taken.
  const std::size_t spare = engine::detail::HandleBlocksMade() - engine::detail::HandleBlocksInUse();
  std::vector<std::unique_ptr<ProbeAsset>> alive;
  for (std::size_t i = 0; i < spare + 10; ++i) {
    alive.push_back(std::make_unique<ProbeAsset>());
    ASSERT_NE(Ref<ProbeAsset>(alive.back().get()).key(), oldKey) << "object " << i;
  }
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_TRUE(old == Ref<ProbeAsset>());
  for (const auto& object : alive) ASSERT_FALSE(old == Ref<ProbeAsset>(object.get()));
}

TEST_F(RefStoreTest, FreedBlocksAreReused) {
  std::size_t madeAfterWarmUp = 0;
  for (int i = 0; i < 20000; ++i) {
    if (i == 10000) madeAfterWarmUp = engine::detail::HandleBlocksMade();
    ProbeAsset fresh;
    Ref<ProbeAsset> ref = &fresh;
    ASSERT_TRUE(ref);
  }
  // The second half ran on reused blocks alone.
  EXPECT_EQ(engine::detail::HandleBlocksMade(), madeAfterWarmUp);
}

TEST_F(RefStoreTest, ACopiedObjectIsANewObjectWithItsOwnHandle) {
  ProbeAsset original;
  Ref<ProbeAsset> toOriginal = &original;
  {
    ProbeAsset copy(original);
    Ref<ProbeAsset> toCopy = &copy;
    EXPECT_NE(toCopy.key(), toOriginal.key());
    EXPECT_FALSE(toCopy == toOriginal);
    EXPECT_NE(copy.GetInstanceID(), original.GetInstanceID());
    EXPECT_EQ(copy.name(), original.name());
  }
  EXPECT_EQ(toOriginal.get(), &original);
}

// An object's name: what is set reads back, a copy keeps the name it was made with, and a name
// once read stays the same string while it is changed (emptied too).
TEST_F(RefStoreTest, ANameReadsBackACopyKeepsItsOwnAndAReadNameFollowsChanges) {
  struct Case {
    const char* first;
    const char* then;
  };
  for (const Case& c : {Case{"", "crate"}, Case{"crate", ""}, Case{"crate", "barrel"}, Case{"", ""}}) {
    SCOPED_TRACE(std::string(c.first) + " -> " + c.then);
    ProbeAsset object;
    object.SetName(c.first);
    EXPECT_EQ(object.name(), c.first);
    const std::string& read = object.name();
    ProbeAsset copy(object);
    object.SetName(c.then);
    EXPECT_EQ(object.name(), c.then);
    EXPECT_EQ(copy.name(), c.first);
    if (*c.first != '\0') {
      EXPECT_EQ(read, c.then);
    }
  }
  GameObject* named = GameObject::Create("named");
  Component* part = named->AddComponent<ProbeComponent>();
  EXPECT_EQ(named->name(), "named");
  EXPECT_EQ(part->name(), "named");  // a component takes its object's name
  EXPECT_EQ(engine::Instantiate(named)->name(), "named(Clone)");
}

TEST_F(RefStoreTest, ObjectsMadeDuringAPassOfDestructionsGetLiveHandles) {
  // A frame that destroys some objects and makes others: the new ones must never inherit a
  // dead handle, and the dead ones stay dead.
  std::vector<Ref<GameObject>> first;
  for (int i = 0; i < 50; ++i) first.push_back(GameObject::Create("first"));
  std::vector<Ref<GameObject>> second;
  for (int i = 0; i < 50; ++i) {
    engine::DestroyImmediate(first[i].get());
    second.push_back(GameObject::Create("second"));
  }
  first.clear();  // frees the first blocks for reuse
  std::vector<Ref<GameObject>> third;
  for (int i = 0; i < 50; ++i) third.push_back(GameObject::Create("third"));
  Step();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(second[i]);
    ASSERT_TRUE(third[i]);
    EXPECT_EQ(second[i]->name(), "second");
    EXPECT_EQ(third[i]->name(), "third");
    EXPECT_FALSE(second[i] == third[i]);
  }
}

}  // namespace
