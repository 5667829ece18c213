// Linked units on each network role: what each peer installs, when, and the skin index on the
// wire; the never-pooled life of the kind.

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/zombies/fixtures/linked-units/LinkUnitWorld.h"
#include "zombies/LocalPlayerAtacker.h"
#include "zombies/MoveToUnitState.h"
#include "zombies/ZombieAI.h"
#include "zombies/ZombieAnimator.h"

namespace {

// These tests spawn linked units on a server, a client or a host and list which parts each peer
// has put on its object. Inspect turns a unit into a row of flags, and ExpectInstalled compares
// that row with the one expected for the peer's role. Installation waits for the skin index, so
// frames must be stepped between spawning and inspecting. Type values such as hit points are set
// before the spawn, because the unit takes them from its type. The later tests check those values,
// the refusal to pool and the waking of passive units.
bool HasChildNamed(const engine::GameObject& unit, const std::string& prefix) {
  for (engine::Transform* child : unit.transform()->children())
    if (child->gameObject()->name().rfind(prefix, 0) == 0) return true;
  return false;
}

// The rows below and the return of Inspect fill these flags by position, so the order here must
// change together with them.
struct Installed {
  bool ai, follower, serverColliders, skin, animator, attacker, bar;
};

// The skin is matched by its full name, the others by prefix. The animator and the attacker sit on
// the skin's object, so both read false when there is no skin and no null pointer is followed.
Installed Inspect(const engine::GameObject& unit) {
  engine::GameObject* skin = nullptr;
  for (engine::Transform* child : unit.transform()->children())
    if (child->gameObject()->name() == "skin[LinkWalker]") skin = child->gameObject();
  return {unit.GetComponent<ZombieAI>() != nullptr,
          unit.GetComponent<MoveToUnitState>() != nullptr,
          HasChildNamed(unit, "ServerColliders"),
          skin != nullptr,
          skin != nullptr && skin->GetComponent<ZombieAnimator>() != nullptr,
          skin != nullptr && skin->GetComponent<LocalPlayerAtacker>() != nullptr,
          HasChildNamed(unit, "HPBar")};
}

// Every check is non-fatal, so one run reports all the parts that differ, each with its peer's
// name.
void ExpectInstalled(const Installed& seen, const Installed& want, const char* peer) {
  EXPECT_EQ(seen.ai, want.ai) << peer << ": AI";
  EXPECT_EQ(seen.follower, want.follower) << peer << ": pose follower";
  EXPECT_EQ(seen.serverColliders, want.serverColliders) << peer << ": server colliders";
  EXPECT_EQ(seen.skin, want.skin) << peer << ": skin";
  EXPECT_EQ(seen.animator, want.animator) << peer << ": animator driver";
  EXPECT_EQ(seen.attacker, want.attacker) << peer << ": contact attacks";
  EXPECT_EQ(seen.bar, want.bar) << peer << ": health bar";
}

// By position: the AI, the pose follower and the server colliders are there; the skin, its
// animator and attacker, and the health bar are not.
constexpr Installed kServerParts{true, true, true, false, false, false, false};
constexpr Installed kClientParts{false, false, false, true, true, true, true};
// A host is server and client in one: it runs the AI and shows everything a client shows, but has
// neither a pose follower nor server colliders.
constexpr Installed kHostParts{true, false, false, true, true, true, true};

class LinkUnitTest : public linktest::LinkedWorld {};

TEST_F(LinkUnitTest, EachRoleInstallsItsOwnPartsOnceTheSkinIsKnown) {
  RegisterType();
  zombietest::Peer server = Server();
  zombietest::Peer early = Client(server, "early");
  // The cast lets a null result through as null, so the check that follows still catches a failed
  // spawn.
  auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  // The client's first state carries -1: nothing may be installed before the server's update.
  LinkUnit* earlyCopy = nullptr;
  bool installedWithoutIndex = false;
  for (int frame = 0; frame < 8; ++frame) {
    Step();
    if (earlyCopy == nullptr) earlyCopy = early.Copy<LinkUnit>(*unit->gameObject());
    if (earlyCopy != nullptr && earlyCopy->SkinIndex() == -1) {
      // The flag is sticky: a single frame in which the copy was installed with index -1 fails the
      // test, even if later frames look right.
      installedWithoutIndex |= earlyCopy->installed();
    }
  }
  ASSERT_NE(earlyCopy, nullptr);
  EXPECT_FALSE(installedWithoutIndex);

  ASSERT_GE(unit->SkinIndex(), 0);
  // The type has two skins, so the index must be 0 or 1.
  ASSERT_LT(unit->SkinIndex(), 2);
  EXPECT_EQ(earlyCopy->SkinIndex(), unit->SkinIndex());
  EXPECT_EQ(unit->gameObject()->name(), "LinkWalker");
  ExpectInstalled(Inspect(*unit->gameObject()), kServerParts, "server");
  ExpectInstalled(Inspect(*earlyCopy->gameObject()), kClientParts, "early client");

  // A late joiner gets the chosen index in its first state and installs at once.
  zombietest::Peer late = Client(server, "late");
  // No frame is stepped by the test between joining and this lookup, which is what shows that the
  // late copy needs no second update.
  auto* lateCopy = late.Copy<LinkUnit>(*unit->gameObject());
  ASSERT_NE(lateCopy, nullptr);
  EXPECT_EQ(lateCopy->SkinIndex(), unit->SkinIndex());
  ExpectInstalled(Inspect(*lateCopy->gameObject()), kClientParts, "late client");

  // Installation runs once per peer: more frames add no second skin or AI.
  StepFrames(10);
  EXPECT_EQ(unit->gameObject()->GetComponents<ZombieAI>().size(), 1u);
  int skins = 0;
  for (engine::Transform* child : earlyCopy->transform()->children())
    skins += child->gameObject()->name() == "skin[LinkWalker]";
  EXPECT_EQ(skins, 1);
}

TEST_F(LinkUnitTest, AHostRunsTheAIAndShowsTheSkinWithoutServerParts) {
  RegisterType();
  // The peer is never read, but it has to stay in scope while the unit is spawned and stepped.
  [[maybe_unused]] zombietest::Peer host = Host();
  auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), false));
  ASSERT_NE(unit, nullptr);
  StepFrames(6);
  ASSERT_TRUE(unit->installed());
  ExpectInstalled(Inspect(*unit->gameObject()), kHostParts, "host");
}

TEST_F(LinkUnitTest, HitPointsComeFromTheTypeAndAreNeverPooled) {
  type->HitPoints = {300, 40};
  type->HeadshotCoefficient = 5.f;
  type->BodyDamageCoefficient = 0.5f;
  // The configuration is read back after the members above were set, so that Rewrite returns them
  // unchanged along with the new MetaType. Taken earlier, it would put the old hit points and
  // coefficients back.
  LinkUnitType::UnitTypeConfig config = type->GetConfig();
  config.MetaType = "ZOMBIE_TV";  // includes DisableHeadshot
  ASSERT_TRUE(type->Rewrite(config));
  RegisterType();
  [[maybe_unused]] zombietest::Peer server = Server();
  auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), false));
  StepFrames(3);
  auto* hp = unit->GetComponent<UnitHitpoints>();
  auto* receiver = unit->GetComponent<Damageable>();
  ASSERT_NE(hp, nullptr);
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(hp->MaxHealth, 300.f);
  // The pair {300, 40} is health, then armor: 300 becomes the maximum health and 40 the current
  // armor.
  EXPECT_EQ(hp->CurrentArmor, 40.f);
  EXPECT_EQ(hp->HeadshotCoefficient, 5.f);
  EXPECT_EQ(hp->BodyDamageCoefficient, 0.5f);
  EXPECT_TRUE(hp->DisableHeadshot);
  EXPECT_EQ(receiver->HitPoints.get(), hp);
  EXPECT_EQ(receiver->Side, Damageable::UnitSide::Zombies);
  EXPECT_TRUE(unit->Alive());

  EXPECT_FALSE(type->CanSpawnDisabledUnit());
  // A linked unit is spawned new each time, so waking, parking or pre-spawning one is a
  // programming error and throws instead of being ignored.
  EXPECT_THROW(unit->Activate({}, engine::math::Identity(), true), std::logic_error);
  EXPECT_THROW(unit->Deactivate(), std::logic_error);
  EXPECT_THROW(type->SpawnDisabledUnit(), std::logic_error);
}

TEST_F(LinkUnitTest, AConfiguredHeadshotCoefficientCountsFiveTimes) {
  type->HitPoints = {1000, 0};
  type->HeadshotCoefficient = 5.f;
  RegisterType();
  [[maybe_unused]] zombietest::Peer server = Server();
  auto* unit = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), false));
  StepFrames(3);
  auto* hp = unit->GetComponent<UnitHitpoints>();
  unit->GetComponent<Damageable>()->ApplyDamage(10.f, true, "player");
  // The hit is a headshot of 10, and 10 times 5 is 50, so 1000 health drops to 950. The armor is 0
  // and takes no share.
  EXPECT_FLOAT_EQ(hp->CurrentHealth, 950.f);
}

}  // namespace

namespace {

TEST_F(LinkUnitTest, APassiveUnitWakesAtItsFirstHitPointChangeOrWhenAwakened) {
  type->HitPoints = {1000, 0};
  RegisterType();
  [[maybe_unused]] zombietest::Peer server = Server();
  // The last argument makes the unit passive. One unit is to be shot and the other awakened by
  // call, far enough apart in the test to be told apart by their own AI.
  auto* shot = static_cast<LinkUnit*>(type->SpawnNewUnit({0.f, 0.f, 0.f}, engine::math::Identity(), true));
  auto* herd = static_cast<LinkUnit*>(type->SpawnNewUnit({9.f, 0.f, 0.f}, engine::math::Identity(), true));
  StepFrames(6);
  auto* shotAI = shot->GetComponent<ZombieAI>();
  auto* herdAI = herd->GetComponent<ZombieAI>();
  ASSERT_NE(shotAI, nullptr);
  ASSERT_NE(herdAI, nullptr);
  EXPECT_TRUE(shotAI->Passive);
  EXPECT_TRUE(herdAI->Passive);

  // A hit that changes neither percentage keeps it asleep.
  shot->GetComponent<Damageable>()->ApplyDamage(0.f, false, "player");
  StepFrames(2);
  EXPECT_TRUE(shotAI->Passive);
  // 50 of 1000 takes health from 100 to 95 percent, a change the unit can notice, whereas the hit
  // of 0 above left it where it was.
  shot->GetComponent<Damageable>()->ApplyDamage(50.f, false, "player");
  StepFrames(2);
  EXPECT_FALSE(shotAI->Passive);

  herd->Awaken();
  EXPECT_FALSE(herd->Passive);
  // No frame is stepped after Awaken, so the unit must pass the change on to its AI within the
  // call itself.
  EXPECT_FALSE(herdAI->Passive);
}

}  // namespace
