// The world pose a transform keeps between changes against the walk up its hierarchy that it
// replaces: after every kind of hierarchy edit both give the very same numbers, and the world pose
// version moves for exactly the transforms whose world pose may have changed.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

using engine::GameObject;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using engine::Vector4;
namespace math = engine::math;

namespace {

// The world pose as the hierarchy walk made it, from the local poses alone.
Matrix4x4 WalkedMatrix(const Transform& t) {
  Matrix4x4 local = glm::translate(Matrix4x4(1.f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                    glm::scale(Matrix4x4(1.f), t.localScale());
  return t.parent() == nullptr ? local : WalkedMatrix(*t.parent()) * local;
}
Vector3 WalkedPosition(const Transform& t) {
  return t.parent() == nullptr ? t.localPosition()
                               : Vector3(WalkedMatrix(*t.parent()) * Vector4(t.localPosition(), 1.f));
}
Quaternion WalkedRotation(const Transform& t) {
  return t.parent() == nullptr ? t.localRotation() : glm::normalize(WalkedRotation(*t.parent()) * t.localRotation());
}
Vector3 WalkedScale(const Transform& t) {
  return t.parent() == nullptr ? t.localScale() : WalkedScale(*t.parent()) * t.localScale();
}

template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void ExpectWalked(const Transform& t) {
  SCOPED_TRACE(t.gameObject()->name());
  Matrix4x4 matrix = WalkedMatrix(t);
  EXPECT_TRUE(Same(t.localToWorldMatrix(), matrix));
  EXPECT_TRUE(Same(t.worldToLocalMatrix(), glm::inverse(matrix)));
  EXPECT_TRUE(Same(t.position(), WalkedPosition(t)));
  EXPECT_TRUE(Same(t.rotation(), WalkedRotation(t)));
  EXPECT_TRUE(Same(t.lossyScale(), WalkedScale(t)));
  Vector3 point(0.3f, -1.2f, 2.5f);
  EXPECT_TRUE(Same(t.TransformPoint(point), Vector3(matrix * Vector4(point, 1.f))));
  EXPECT_TRUE(Same(t.InverseTransformPoint(point), Vector3(glm::inverse(matrix) * Vector4(point, 1.f))));
}

class TransformCacheTest : public testsupport::EngineTest {};

// Root > Arm > Hand, and Other beside them; each turned and scaled its own way.
struct Rig {
  Transform* root;
  Transform* arm;
  Transform* hand;
  Transform* other;
  Rig() {
    root = GameObject::Create("Root")->transform();
    root->SetPosition({1.f, 2.f, 3.f});
    root->SetEulerAngles({10.f, 20.f, 30.f});
    root->SetLocalScale({2.f, 1.f, 0.5f});
    arm = GameObject::Create("Arm", root)->transform();
    arm->SetLocalPosition({0.f, 1.f, 0.f});
    arm->SetLocalEulerAngles({0.f, 45.f, 0.f});
    arm->SetLocalScale({1.f, 3.f, 1.f});
    hand = GameObject::Create("Hand", arm)->transform();
    hand->SetLocalPosition({0.5f, 0.f, 0.f});
    other = GameObject::Create("Other")->transform();
    other->SetPosition({-4.f, 0.f, 2.f});
    other->SetEulerAngles({0.f, 90.f, 0.f});
  }
  std::vector<Transform*> all() const { return {root, arm, hand, other}; }
};

struct Edit {
  const char* name;
  std::function<void(Rig&)> apply;
  std::set<std::string> moved;  // whose world pose version must change; the others' must not
};

TEST_F(TransformCacheTest, TheKeptWorldPoseIsTheWalkedOneAfterEveryHierarchyEdit) {
  const std::vector<Edit> edits = {
      {"move the root",
       [](Rig& r) {
         r.root->SetPosition({5.f, -1.f, 0.f});
       },
       {"Root", "Arm", "Hand"}},
      {"turn the root", [](Rig& r) { r.root->SetRotation(math::Euler(0.f, 170.f, 5.f)); }, {"Root", "Arm", "Hand"}},
      {"scale the root, one axis mirrored",
       [](Rig& r) {
         r.root->SetLocalScale({1.f, -2.f, 3.f});
       },
       {"Root", "Arm", "Hand"}},
      {"move the arm in world space",
       [](Rig& r) {
         r.arm->SetPosition({0.f, 0.f, 9.f});
       },
       {"Arm", "Hand"}},
      {"turn the hand",
       [](Rig& r) {
         r.hand->SetLocalEulerAngles({90.f, 0.f, 0.f});
       },
       {"Hand"}},
      {"step the hand along",
       [](Rig& r) {
         r.hand->Translate({0.f, 0.f, 1.f});
       },
       {"Hand"}},
      {"point the hand",
       [](Rig& r) {
         r.hand->LookAt({10.f, 0.f, 0.f});
       },
       {"Hand"}},
      {"pose the arm in one go",
       [](Rig& r) {
         r.arm->SetPositionAndRotation({1.f, 1.f, 1.f}, math::Euler(0.f, 0.f, 60.f));
       },
       {"Arm", "Hand"}},
      {"reparent the arm, keeping its world pose", [](Rig& r) { r.arm->SetParent(r.other, true); }, {"Arm", "Hand"}},
      {"reparent the arm, keeping its local pose", [](Rig& r) { r.arm->SetParent(r.other, false); }, {"Arm", "Hand"}},
      {"the arm to the scene's roots", [](Rig& r) { r.arm->SetParent(nullptr, false); }, {"Arm", "Hand"}},
      {"move the old parent after a reparent",
       [](Rig& r) {
         r.arm->SetParent(r.other, false);
         r.root->SetPosition({0.f, 7.f, 0.f});
       },
       {"Root", "Arm", "Hand"}},
      {"move the new parent after a reparent",
       [](Rig& r) {
         r.arm->SetParent(r.other, true);
         r.other->SetLocalScale({0.5f, 0.5f, 0.5f});
       },
       {"Arm", "Hand", "Other"}},
      {"deactivate, move and activate the root",
       [](Rig& r) {
         r.root->gameObject()->SetActive(false);
         r.root->SetPosition({-3.f, 0.f, 0.f});
         r.root->gameObject()->SetActive(true);
       },
       {"Root", "Arm", "Hand"}},
      {"deactivate and activate without a move",
       [](Rig& r) {
         r.arm->gameObject()->SetActive(false);
         r.arm->gameObject()->SetActive(true);
       },
       {}},
      {"reorder the siblings", [](Rig& r) { r.arm->SetAsFirstSibling(); }, {}},
      {"set the same pose again",
       [](Rig& r) {
         r.root->SetPosition(r.root->position());
         r.arm->SetLocalPosition(r.arm->localPosition());
         r.hand->SetLocalScale(r.hand->localScale());
       },
       {}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Rig rig;
    std::map<std::string, std::uint32_t> before;
    for (Transform* t : rig.all()) {
      ExpectWalked(*t);  // and every world pose is kept from here on
      before[t->gameObject()->name()] = t->worldPoseVersion();
    }
    edit.apply(rig);
    for (Transform* t : rig.all()) {
      const std::string& name = t->gameObject()->name();
      EXPECT_EQ(t->worldPoseVersion() != before[name], edit.moved.contains(name)) << name;
      ExpectWalked(*t);
    }
    std::vector<GameObject*> roots;
    for (Transform* t : rig.all()) {
      if (t->parent() == nullptr) roots.push_back(t->gameObject());
    }
    for (GameObject* go : roots) engine::DestroyImmediate(go);
  }
}

TEST_F(TransformCacheTest, AChildReadFirstBringsItsParentsUpToDate) {
  Rig rig;
  ExpectWalked(*rig.hand);
  rig.root->SetPosition({0.f, -5.f, 1.f});
  rig.arm->SetLocalScale({2.f, 2.f, 2.f});
  // Read bottom up: the hand makes its parents' poses on the way.
  ExpectWalked(*rig.hand);
  ExpectWalked(*rig.arm);
  ExpectWalked(*rig.root);
}

TEST_F(TransformCacheTest, ACloneUnderAParentTakesThatParentsPose) {
  Rig rig;
  for (Transform* t : rig.all()) ExpectWalked(*t);
  GameObject* clone = engine::Instantiate(rig.arm->gameObject(), rig.other);
  ExpectWalked(*clone->transform());
  ExpectWalked(*clone->transform()->GetChild(0));
  rig.other->SetPosition({0.f, 3.f, 0.f});
  ExpectWalked(*clone->transform()->GetChild(0));
}

// A move reaches only the children read since the last one: a child never read still follows at
// its first read, and a child read and then moved elsewhere or destroyed is not reached again.
TEST_F(TransformCacheTest, AMoveReachesTheChildrenReadSinceAndNoneThatLeft) {
  Rig rig;
  Transform* idle = GameObject::Create("Idle", rig.root)->transform();
  Transform* leaving = GameObject::Create("Leaving", rig.root)->transform();
  leaving->SetLocalPosition({0.f, 0.f, 2.f});
  GameObject* doomed = GameObject::Create("Doomed", rig.root);
  Transform* doomedChild = GameObject::Create("DoomedChild", doomed->transform())->transform();
  auto moveRoot = [&] { rig.root->SetPosition(rig.root->position() + Vector3(1.f, 0.5f, 0.f)); };
  for (int round = 0; round < 3; ++round) {
    std::uint32_t handVersion = rig.hand->worldPoseVersion();
    ExpectWalked(*rig.hand);
    ExpectWalked(*leaving);
    ExpectWalked(*doomedChild);
    moveRoot();
    EXPECT_NE(rig.hand->worldPoseVersion(), handVersion);
  }
  ExpectWalked(*idle);

  leaving->SetParent(rig.other);
  ExpectWalked(*leaving);
  engine::DestroyImmediate(doomed);
  std::uint32_t leavingVersion = leaving->worldPoseVersion();
  moveRoot();
  EXPECT_EQ(leaving->worldPoseVersion(), leavingVersion);
  for (Transform* t : {rig.root, rig.arm, rig.hand, idle, leaving}) ExpectWalked(*t);
  rig.other->SetPosition({3.f, 1.f, -2.f});
  EXPECT_NE(leaving->worldPoseVersion(), leavingVersion);
  ExpectWalked(*leaving);
  // Back under the root, it follows the root again.
  leaving->SetParent(rig.root, false);
  ExpectWalked(*leaving);
  leavingVersion = leaving->worldPoseVersion();
  moveRoot();
  EXPECT_NE(leaving->worldPoseVersion(), leavingVersion);
  for (Transform* t : {rig.root, rig.arm, rig.hand, idle, leaving}) ExpectWalked(*t);
}

// A transform read only for its position, rotation, scale or version has its matrix still to make;
// whatever was read first, an ancestor's later move, turn or rescale reaches the child below it.
struct PartialRead {
  const char* name;
  std::function<void(const Transform&)> read;
};
struct AncestorEdit {
  const char* name;
  std::function<void(Rig&)> apply;
};
using FollowCase = std::tuple<PartialRead, AncestorEdit>;

class ChildFollowsAncestorTest : public TransformCacheTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(ChildFollowsAncestorTest, AfterAPartialReadTheChildFollowsItsMovedAncestor) {
  const auto& [read, edit] = GetParam();
  Rig rig;
  for (Transform* t : {rig.root, rig.arm, rig.hand}) read.read(*t);
  std::uint32_t handVersion = rig.hand->worldPoseVersion();
  Vector3 handBefore = rig.hand->position();
  for (Transform* t : {rig.root, rig.arm, rig.hand}) read.read(*t);
  edit.apply(rig);
  EXPECT_NE(rig.hand->worldPoseVersion(), handVersion);
  EXPECT_FALSE(Same(rig.hand->position(), handBefore));
  // The pose first, then the matrix made on its own, and the other way round for the arm.
  ExpectWalked(*rig.hand);
  EXPECT_TRUE(Same(rig.arm->localToWorldMatrix(), WalkedMatrix(*rig.arm)));
  ExpectWalked(*rig.arm);
  // A second edit after the matrices are made reaches the child too.
  handVersion = rig.hand->worldPoseVersion();
  edit.apply(rig);
  EXPECT_NE(rig.hand->worldPoseVersion(), handVersion);
  ExpectWalked(*rig.hand);
}

const PartialRead kReads[] = {
    {"Position", [](const Transform& t) { (void)t.position(); }},
    {"Rotation", [](const Transform& t) { (void)t.rotation(); }},
    {"Scale", [](const Transform& t) { (void)t.lossyScale(); }},
    {"Version", [](const Transform& t) { (void)t.worldPoseVersion(); }},
    {"Matrix", [](const Transform& t) { (void)t.localToWorldMatrix(); }},
    {"InverseMatrix", [](const Transform& t) { (void)t.worldToLocalMatrix(); }},
};
const AncestorEdit kAncestorEdits[] = {
    {"RootMoved", [](Rig& r) { r.root->SetPosition(r.root->position() + Vector3(0.5f, -1.f, 2.f)); }},
    {"RootTurned", [](Rig& r) { r.root->SetRotation(r.root->rotation() * math::Euler(0.f, 25.f, 5.f)); }},
    {"RootRescaled", [](Rig& r) { r.root->SetLocalScale(r.root->localScale() * 1.5f); }},
    {"ArmMoved", [](Rig& r) { r.arm->SetLocalPosition(r.arm->localPosition() + Vector3(1.f, 0.f, 0.f)); }},
    {"ArmTurned", [](Rig& r) { r.arm->SetLocalRotation(r.arm->localRotation() * math::Euler(0.f, 0.f, 40.f)); }},
    {"ArmRescaled", [](Rig& r) { r.arm->SetLocalScale(r.arm->localScale() * 0.5f); }},
};

INSTANTIATE_TEST_SUITE_P(ReadsAndEdits, ChildFollowsAncestorTest,
                         ::testing::Combine(::testing::ValuesIn(kReads), ::testing::ValuesIn(kAncestorEdits)),
                         [](const ::testing::TestParamInfo<FollowCase>& info) {
                           return std::string(std::get<0>(info.param).name) + "Then" + std::get<1>(info.param).name;
                         });

// A parent keeps the children read since its last move as a list; any one of them leaving it (the
// first read, the last or one between, moved away or destroyed) leaves the others on it, so that
// the parent's next move still reaches every one of them and never the one that left.
struct Leave {
  const char* name;
  std::function<void(Transform& child, Transform& elsewhere)> apply;
  bool destroys;
};
void PrintTo(const Leave& leave, std::ostream* out) { *out << leave.name; }
using LeaveCase = std::tuple<int, Leave>;

class KeptSiblingLeavesTest : public TransformCacheTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(KeptSiblingLeavesTest, TheParentsNextMoveReachesTheSiblingsLeft) {
  const auto& [leaving, leave] = GetParam();
  Rig rig;
  std::vector<Transform*> siblings;
  for (int i = 0; i < 4; ++i) {
    Transform* child = GameObject::Create("Sibling" + std::to_string(i), rig.arm)->transform();
    child->SetLocalPosition({static_cast<float>(i), 0.f, 1.f});
    siblings.push_back(child);
  }
  for (int round = 0; round < 2; ++round) {
    for (Transform* child : siblings) ExpectWalked(*child);  // read in this order: each joins the list
    Transform* gone = siblings[static_cast<std::size_t>(leaving)];
    std::uint32_t goneVersion = gone->worldPoseVersion();
    leave.apply(*gone, *rig.other);
    std::vector<Transform*> left = siblings;
    std::erase(left, gone);
    std::map<Transform*, std::uint32_t> before;
    for (Transform* child : left) before[child] = child->worldPoseVersion();
    if (!leave.destroys) goneVersion = gone->worldPoseVersion();
    rig.root->SetPosition(rig.root->position() + Vector3(0.f, 1.f, -0.5f));
    for (Transform* child : left) {
      EXPECT_NE(child->worldPoseVersion(), before[child]) << child->gameObject()->name();
      ExpectWalked(*child);
    }
    if (!leave.destroys) {
      EXPECT_EQ(gone->worldPoseVersion(), goneVersion);
      ExpectWalked(*gone);
      // Back under the arm at the end of its children, it follows the arm's moves again.
      gone->SetParent(rig.arm, false);
      ExpectWalked(*gone);
      goneVersion = gone->worldPoseVersion();
      rig.arm->SetLocalPosition(rig.arm->localPosition() + Vector3(0.25f, 0.f, 0.f));
      EXPECT_NE(gone->worldPoseVersion(), goneVersion);
      ExpectWalked(*gone);
      std::erase(siblings, gone);
      siblings.push_back(gone);
    } else {
      siblings = left;
      siblings.push_back(GameObject::Create("Newcomer", rig.arm)->transform());
    }
  }
}

const Leave kLeaves[] = {
    {"Reparented", [](Transform& child, Transform& elsewhere) { child.SetParent(&elsewhere); }, false},
    {"ToTheRoots", [](Transform& child, Transform&) { child.SetParent(nullptr, false); }, false},
    {"Destroyed", [](Transform& child, Transform&) { engine::DestroyImmediate(child.gameObject()); }, true},
};

std::string LeaveCaseName(const ::testing::TestParamInfo<LeaveCase>& info) {
  const int place = std::get<0>(info.param);
  const char* where = place == 0 ? "FirstRead" : place == 3 ? "LastRead" : "ReadBetween";
  return std::string(where) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EachPlace, KeptSiblingLeavesTest,
                         ::testing::Combine(::testing::Values(0, 1, 3), ::testing::ValuesIn(kLeaves)), LeaveCaseName);

}  // namespace
