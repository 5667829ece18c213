/*
 * Checks the tree of objects and what is looked up or copied through it: rotations, reparenting,
 * sibling order, component searches, and clones made from templates. Most tests build a small
 * tree, change it and compare poses within a small tolerance. Templates stay out of searches and
 * do not wake, while their clones are live objects that do both. The later tests rely on this to
 * tell a clone from its original, by counting what a search finds and by reading the log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Recorder.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Ref;
using engine::Transform;
using engine::Vector3;
namespace math = engine::math;

namespace {

class HierarchyTest : public testsupport::EngineTest {};

// Compared by component with a tolerance, because composed rotations and scales round. A failure
// is reported at these lines, not at the caller's.
void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(HierarchyTest, EulerRotationsFollowTheEngineConvention) {
  // A quarter turn about y takes forward to right; about x takes forward to down.
  ExpectNear(math::Euler(0, 90, 0) * math::Forward(), math::Right());
  ExpectNear(math::Euler(90, 0, 0) * math::Forward(), Vector3(0, -1, 0));
  for (Vector3 e : {Vector3(10, 20, 30), Vector3(350, 45, 0), Vector3(0, 0, 270)}) {
    Quaternion q = math::Euler(e);
    Quaternion back = math::Euler(math::EulerAngles(q));
    // Different Euler angles can give the same rotation, and so can q and -q. The two quaternions
    // are therefore compared by the size of their dot product, which is 1 for equal rotations.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.f, 1e-4f) << e.x << "," << e.y << "," << e.z;
  }
}

// A component's transform is its own object's, however the component came to be: added, on a
// clone of a live object or of a template (children too), and the transform's own.
TEST_F(HierarchyTest, EveryComponentsTransformIsItsObjects) {
  struct Probe : engine::Component {};
  GameObject* live = GameObject::Create("live");
  live->AddComponent<Probe>();
  GameObject::Create("child", live->transform())->AddComponent<Probe>();
  GameObject* kept = GameObject::CreateTemplate("kept");
  kept->AddComponent<Probe>();
  GameObject::Create("child", kept->transform())->AddComponent<Probe>();
  for (GameObject* original : {live, kept}) {
    // Each original is checked together with a clone of it, so all four combinations of live or
    // template, original or copy, are covered.
    for (GameObject* go : {original, engine::Instantiate(original)}) {
      SCOPED_TRACE(go->name());
      for (GameObject* each : {go, go->transform()->GetChild(0)->gameObject()}) {
        ASSERT_NE(each->GetComponent<Probe>(), nullptr);
        EXPECT_EQ(each->GetComponent<Probe>()->transform(), each->transform());
        // A transform is a component too, and its own transform is itself.
        EXPECT_EQ(each->transform()->transform(), each->transform());
      }
    }
  }
  engine::DestroyImmediate(kept);
}

TEST_F(HierarchyTest, ReparentingKeepsTheWorldPoseOrTheLocalPose) {
  GameObject* parent = GameObject::Create("p");
  parent->transform()->SetPosition({10, 0, 0});
  parent->transform()->SetEulerAngles({0, 90, 0});
  parent->transform()->SetLocalScale({2, 2, 2});

  GameObject* kept = GameObject::Create("world");
  kept->transform()->SetPosition({1, 2, 3});
  // Keeping the world pose means the local one is worked out anew: under a parent scaled by 2, a
  // world scale of 1 needs a local scale of 0.5.
  kept->transform()->SetParent(parent->transform(), true);
  ExpectNear(kept->transform()->position(), {1, 2, 3});
  ExpectNear(kept->transform()->lossyScale(), {1, 1, 1});

  GameObject* local = GameObject::Create("local");
  local->transform()->SetPosition({1, 0, 0});
  // Keeping the local pose leaves the numbers alone, so the object moves in the world.
  local->transform()->SetParent(parent->transform(), false);
  ExpectNear(local->transform()->localPosition(), {1, 0, 0});
  // One metre along the parent's x, which points along world -z, scaled by two.
  ExpectNear(local->transform()->position(), {10, 0, -2});
  // The object's own origin taken to world space is its position, and the parent's inverse takes
  // that back to the local position.
  ExpectNear(local->transform()->TransformPoint({0, 0, 0}), local->transform()->position());
  ExpectNear(parent->transform()->InverseTransformPoint(local->transform()->position()), {1, 0, 0});

  // Without a parent the local pose is the world pose, so keeping the world position means writing
  // the parent's effect into it.
  local->transform()->SetParent(nullptr, true);
  ExpectNear(local->transform()->position(), {10, 0, -2});
  EXPECT_EQ(local->transform()->parent(), nullptr);
}

TEST_F(HierarchyTest, ReparentingRefusesCycles) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b", a->transform());
  // b is already below a, so this would close a loop. The call logs an error and leaves the tree
  // as it was.
  a->transform()->SetParent(b->transform());
  EXPECT_EQ(a->transform()->parent(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "child of itself"));
}

TEST_F(HierarchyTest, ChildrenKeepSiblingOrderAndFindSearchesDepthFirst) {
  GameObject* root = GameObject::Create("root");
  GameObject* a = GameObject::Create("a", root->transform());
  GameObject* b = GameObject::Create("b", root->transform());
  GameObject* deep = GameObject::Create("target", a->transform());
  GameObject* shallowLater = GameObject::Create("target", b->transform());
  (void)shallowLater;

  // Both targets lie two levels down. The whole of a is searched before b, so the one under a is
  // found first.
  EXPECT_EQ(root->transform()->FindChildRecursive("target"), deep->transform());
  // Find follows a path in which each part names a direct child, and does not search deeper.
  EXPECT_EQ(root->transform()->Find("a/target"), deep->transform());
  EXPECT_EQ(root->transform()->Find("target"), nullptr);  // not a direct child
  // Moving b to the front shifts a to index 1 and so also changes which target the depth-first
  // search meets first.
  b->transform()->SetSiblingIndex(0);
  EXPECT_EQ(root->transform()->GetChild(0), b->transform());
  EXPECT_EQ(root->transform()->FindChildRecursive("target"), shallowLater->transform());
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
}

// Not derived from Component, so finding it takes a cast across from the component to the
// interface.
struct IDamageable {
  virtual ~IDamageable() = default;
  virtual int Hits() const = 0;
};
struct Body : engine::Component, IDamageable {
  int Hits() const override { return 3; }
};
// Carries no data and serves only to be found.
struct Marker : engine::Component {};

TEST_F(HierarchyTest, ComponentLookupsWalkChildrenParentsAndInterfaces) {
  GameObject* root = GameObject::Create("root");
  GameObject* hidden = GameObject::Create("hidden", root->transform());
  GameObject* shown = GameObject::Create("shown", root->transform());
  Body* hiddenBody = hidden->AddComponent<Body>();
  Body* shownBody = shown->AddComponent<Body>();
  root->AddComponent<Marker>();
  hidden->SetActive(false);

  // The hidden child comes first in sibling order but is inactive, so it is passed over unless
  // inactive objects are asked for.
  EXPECT_EQ(root->GetComponentInChildren<Body>(), shownBody);
  EXPECT_EQ(root->GetComponentInChildren<Body>(true), hiddenBody);
  EXPECT_EQ(root->GetComponentsInChildren<Body>(true).size(), 2u);
  EXPECT_EQ(shownBody->GetComponentInParent<Marker>(), root->GetComponent<Marker>());
  // An inactive object's own components count only when asked for.
  EXPECT_EQ(hidden->GetComponentInParent<Body>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInParent<Body>(true), hiddenBody);

  IDamageable* byInterface = shown->GetComponent<IDamageable>();
  ASSERT_NE(byInterface, nullptr);
  EXPECT_EQ(byInterface->Hits(), 3);
  // A reference made from the interface pointer must still notice the destruction of the object
  // behind it, as the last check shows.
  Ref<IDamageable> ref = byInterface;
  EXPECT_EQ(engine::FindObjectsOfType<IDamageable>().size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<IDamageable>(true).size(), 2u);
  EXPECT_EQ(engine::FindObjectOfType<Body>(), shownBody);
  // The search by name passes over inactive objects too.
  EXPECT_EQ(GameObject::Find("hidden"), nullptr);
  EXPECT_EQ(GameObject::Find("shown"), shown);
  engine::DestroyImmediate(shown);
  EXPECT_FALSE(ref);
}

// A class whose lookups each object remembers, and one derived from it.
struct Receiver : engine::Component {
  // Opts the class in to remembered lookups. Derived classes inherit the constant, and a search
  // for the base must find them as well.
  static constexpr bool kIndexedLookup = true;
};
struct Armoured : Receiver {};

// The index must answer as a cast on every component would, however often it was asked before
// a component came or went.
TEST_F(HierarchyTest, IndexedLookupsFollowComponentsAsTheyComeAndGo) {
  GameObject* root = GameObject::Create("root");
  GameObject* arm = GameObject::Create("arm", root->transform());
  GameObject* hand = GameObject::Create("hand", arm->transform());
  hand->AddComponent<Marker>();

  // These two questions are asked before there is a Receiver, so that the index has an empty
  // answer to remember. The component added next must replace it.
  EXPECT_EQ(hand->GetComponentInParent<Receiver>(), nullptr);
  EXPECT_EQ(arm->GetComponent<Receiver>(), nullptr);
  Receiver* first = arm->AddComponent<Armoured>();
  EXPECT_EQ(hand->GetComponentInParent<Receiver>(), first) << "added after the index knew the arm held none";
  EXPECT_EQ(root->GetComponentInChildren<Receiver>(), first);
  EXPECT_EQ(root->GetComponent<Receiver>(), nullptr);

  Receiver* second = arm->AddComponent<Receiver>();
  EXPECT_EQ(arm->GetComponents<Receiver>().size(), 2u);
  // Removal is tried both ways: at once here, and below by a Destroy that takes effect only when
  // the frame ends, hence the Step.
  engine::DestroyImmediate(first);
  EXPECT_EQ(hand->GetComponentInParent<Receiver>(), second) << "the first was destroyed";
  engine::Destroy(second);
  Step();
  EXPECT_EQ(hand->GetComponentInParent<Receiver>(), nullptr) << "the second was destroyed at the frame's end";
  EXPECT_TRUE(root->GetComponentsInChildren<Receiver>().empty());

  // A clone starts from its own components, whatever was asked of its original.
  Receiver* onRoot = root->AddComponent<Receiver>();
  // By now the original has been asked many times, and an index copied along with it would lead to
  // the original's components.
  GameObject* copy = engine::Instantiate(root);
  ASSERT_NE(copy, nullptr);
  Receiver* copied = copy->GetComponent<Receiver>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, onRoot);
  // Only the Receiver on the root is left to copy, since both of the arm's were destroyed.
  EXPECT_EQ(copy->GetComponentsInChildren<Receiver>().size(), 1u);
  // Climbs from the clone's hand to the clone's root, so the answer must come from the new tree
  // and not the old one.
  EXPECT_EQ(copy->transform()->GetChild(0)->GetChild(0)->gameObject()->GetComponentInParent<Receiver>(), copied);
}

// A component of a template with its own data and a reference inside the template.
struct Gun : engine::Component {
  int ammo = 0;
  Ref<Transform> muzzle;
  // The pointer is copied with the component, so a clone writes to the same log as its template.
  std::vector<std::string>* log = nullptr;
  void Awake() override {
    // The name logged is already that of the clone, so both the name and the copied fields must be
    // in place before Awake runs.
    if (log != nullptr) log->push_back("Awake " + gameObject()->name());
  }
  // Turns a reference to something inside the template into one to its counterpart in the clone.
  // Without it the clone's muzzle would still be the template's.
  void RemapReferences(const engine::ObjectRemap& map) override { map.Remap(muzzle); }
};

TEST_F(HierarchyTest, InstantiateCopiesTheTemplateAndWakesOnlyTheClone) {
  std::vector<std::string>& log = calls();
  GameObject* tmpl = GameObject::CreateTemplate("Gun");
  GameObject* muzzle = GameObject::Create("Muzzle", tmpl->transform());
  muzzle->transform()->SetLocalPosition({0, 0, 1});
  Gun* gun = tmpl->AddComponent<Gun>();
  gun->ammo = 30;
  gun->muzzle = muzzle->transform();
  gun->log = &log;
  tmpl->SetTag("Weapon");
  EXPECT_TRUE(log.empty());  // templates never wake
  // Even a search that includes inactive objects leaves templates out.
  EXPECT_EQ(engine::FindObjectOfType<Gun>(true), nullptr);

  GameObject* holder = GameObject::Create("Holder");
  holder->transform()->SetPosition({5, 0, 0});
  GameObject* clone = engine::Instantiate(tmpl, holder->transform());
  Gun* clonedGun = clone->GetComponent<Gun>();
  ASSERT_NE(clonedGun, nullptr);
  EXPECT_EQ(clone->name(), "Gun(Clone)");
  EXPECT_EQ(clone->tag(), "Weapon");
  EXPECT_EQ(clonedGun->ammo, 30);
  EXPECT_NE(clonedGun->muzzle.get(), muzzle->transform());
  EXPECT_EQ(clonedGun->muzzle.get(), clone->transform()->Find("Muzzle"));
  // The holder stands at x = 5 and the muzzle is 1 ahead along z.
  ExpectNear(clonedGun->muzzle->position(), {5, 0, 1});
  EXPECT_EQ(log, (std::vector<std::string>{"Awake Gun(Clone)"}));

  // A quarter turn about y takes forward to right, so the muzzle's offset (0, 0, 1) becomes (1, 0,
  // 0) and it ends up at (1, 3, 0).
  GameObject* placed = engine::Instantiate(tmpl, Vector3(0, 3, 0), math::Euler(0, 90, 0));
  ExpectNear(placed->transform()->position(), {0, 3, 0});
  ExpectNear(placed->transform()->Find("Muzzle")->position(), {1, 3, 0});
  // Given a component, Instantiate clones its whole object and returns the matching component of
  // the clone.
  Gun* fromComponent = engine::Instantiate(gun);
  EXPECT_EQ(fromComponent->ammo, 30);
  // One for each of the three clones. The template's own is not counted.
  EXPECT_EQ(engine::FindObjectsOfType<Gun>().size(), 3u);
  EXPECT_EQ(gun->ammo, 30);
}

TEST_F(HierarchyTest, InstantiatingAnInactiveTemplateGivesAnInactiveClone) {
  std::vector<std::string>& log = calls();
  GameObject* tmpl = GameObject::CreateTemplate("Sleeper");
  tmpl->AddComponent<testsupport::Recorder>(&log);
  // The inactive state is copied, which puts off the clone's Awake until it is first activated.
  // Awake and OnEnable then come together, in that order.
  tmpl->SetActive(false);
  GameObject* clone = engine::Instantiate(tmpl);
  EXPECT_FALSE(clone->activeSelf());
  EXPECT_TRUE(log.empty());
  clone->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"Awake", "OnEnable"}));
  // The cast picks the overload, since a bare nullptr would not say which type is meant.
  EXPECT_EQ(engine::Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "instantiate is null"));
}

// Components a clone can or cannot carry: copied, made anew, or neither (left out).
struct Marked : engine::Component {
  // Tells several components of this type on one object apart.
  int mark = 0;
};
// Cannot be copied but has a default constructor, so a clone gets a fresh one.
struct MadeAnew : engine::Component {
  MadeAnew() = default;
  MadeAnew(const MadeAnew&) = delete;
};
// Can be neither copied nor made without an argument, so a clone has to go without it.
struct Fixed : engine::Component {
  explicit Fixed(int) {}
  Fixed(const Fixed&) = delete;
};

TEST_F(HierarchyTest, InstantiateFromAComponentReturnsItsCounterpartEvenWhenOthersAreLeftOut) {
  enum Kind { kMarked, kMadeAnew, kFixed };
  struct Case {
    const char* label;
    std::vector<Kind> layout;  // components after the Transform, in order
    std::size_t asked;         // index into layout
  };
  const std::vector<Case> cases = {
      {"nothing left out", {kMarked, kMarked}, 1},
      {"made anew before it", {kMadeAnew, kMarked}, 1},
      {"left out before the last", {kFixed, kMarked}, 1},
      {"left out before one in the middle", {kFixed, kMarked, kMarked, kMarked}, 2},
      {"two left out around it", {kFixed, kMarked, kFixed}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameObject* tmpl = GameObject::CreateTemplate(c.label);
    Marked* asked = nullptr;
    for (std::size_t i = 0; i < c.layout.size(); ++i) {
      if (c.layout[i] == kMarked) {
        auto* m = tmpl->AddComponent<Marked>();
        // Starts at 1, so a mark left at its default of 0 shows as a failure.
        m->mark = static_cast<int>(i) + 1;
        if (i == c.asked) asked = m;
      } else if (c.layout[i] == kMadeAnew) {
        tmpl->AddComponent<MadeAnew>();
      } else {
        tmpl->AddComponent<Fixed>(0);
      }
    }
    ASSERT_NE(asked, nullptr);
    logs().Clear();
    // The counterpart cannot be found by position alone. In the layout with one left out before
    // the middle, the marks are 2, 3 and 4 and the one asked for has 3. With the first component
    // missing from the clone, the same index would land on 4.
    Marked* copy = engine::Instantiate(asked);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->gameObject(), tmpl);
    EXPECT_EQ(copy->gameObject()->name(), std::string(c.label) + "(Clone)");
    EXPECT_EQ(copy->mark, asked->mark);
    // One error for each component left out, so two in the last case. The log was cleared just
    // before, so only this clone is counted.
    EXPECT_EQ(logs().Count(engine::LogType::Error, "can't be copied"),
              std::count(c.layout.begin(), c.layout.end(), kFixed));

    Marked* placed = engine::Instantiate(asked, Vector3(0, 2, 0), math::Identity());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->mark, asked->mark);
    ExpectNear(placed->transform()->position(), {0, 2, 0});
    // The transform can be asked for as well, and must come back as the clone's own.
    Transform* moved = engine::Instantiate(tmpl->transform());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved, moved->gameObject()->transform());
    EXPECT_EQ(moved->gameObject()->GetComponents<Marked>().size(), copy->gameObject()->GetComponents<Marked>().size());
    // Each case ends by removing its clones and its template, so the next one starts without them.
    engine::DestroyImmediate(copy->gameObject());
    engine::DestroyImmediate(placed->gameObject());
    engine::DestroyImmediate(moved->gameObject());
    engine::DestroyImmediate(tmpl);
  }
}

// The component asked for would have no counterpart to return, so the call is refused as a whole,
// although the Marked beside it could have been copied.
TEST_F(HierarchyTest, InstantiateFromAComponentThatCannotBeCopiedIsRefusedWithoutAClone) {
  GameObject* tmpl = GameObject::CreateTemplate("Anchor");
  tmpl->AddComponent<Marked>();
  Fixed* fixed = tmpl->AddComponent<Fixed>(0);
  GameObject* holder = GameObject::Create("Holder");

  EXPECT_EQ(engine::Instantiate(fixed), nullptr);
  EXPECT_EQ(engine::Instantiate(fixed, holder->transform()), nullptr);
  EXPECT_EQ(engine::Instantiate(fixed, Vector3(1, 0, 0), math::Identity()), nullptr);
  // One error for each of the three ways of calling, each naming the template. The null call
  // further down comes after this count.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "Anchor"), 3);
  // Inactive objects are included, so a half-made clone left behind would be found too. The
  // template's own component does not count.
  EXPECT_TRUE(engine::FindObjectsOfType<Marked>(true).empty());
  EXPECT_EQ(GameObject::Find("Anchor(Clone)"), nullptr);
  EXPECT_EQ(holder->transform()->childCount(), 0);
  EXPECT_EQ(engine::Instantiate(static_cast<const Fixed*>(nullptr)), nullptr);
  engine::DestroyImmediate(tmpl);
}

}  // namespace
