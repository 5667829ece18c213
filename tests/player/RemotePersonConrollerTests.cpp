// The avatar over the network: an owner's changes become commands and reach the others, the
// server keeps only values within bounds, damage and respawn find their way to the owner's rig
// and back, idle players are kicked, and the state travels as its table says.

#include <cctype>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Role.h"
#include "platform/core/Engine.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/io/NetworkWriter.h"
#include "player/WeaponSettings.h"
#include "tests/player/AvatarNetFixture.h"

namespace avatartest {
namespace {

using Avatar = RemotePersonConroller;

// Compares axis by axis with a tolerance of 1e-4, as values that went through frames and messages
// need not match to the last bit. A NaN on an axis fails the check.
void ExpectNear(const engine::Vector3& actual, const engine::Vector3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

std::vector<std::uint8_t> Bytes(const engine::NetworkWriter& writer) {
  return {writer.data().begin(), writer.data().end()};
}

class RemotePersonConrollerTest : public AvatarNetTest {
 protected:
  // A server with clients A and B.
  void StartThree() {
    // The server comes first because the clients are started against it. A netId names the same
    // avatar on each peer, so idA finds A's avatar on the server and on B as well.
    server = StartServer();
    a = StartClient(server, "clientA");
    b = StartClient(server, "clientB");
    idA = a.Own()->netId();
    idB = b.Own()->netId();
    server.ConnectionOf(idA)->verified = true;
    server.ConnectionOf(idB)->verified = true;
  }
  // Seconds of frames of `step` seconds each (below the engine's longest frame, so game time
  // keeps up with the clock).
  void Run(float seconds, float step = 0.25f) {
    // The small slack absorbs rounding in the summed steps: Run(0.5f, 0.1f) takes five frames, and
    // a sum just short of 0.5 does not add a sixth. A span that is no multiple of the step ends
    // with a whole frame, so it runs a little over.
    for (float t = 0.f; t < seconds - 1e-4f; t += step) Step(step);
  }
  static void SetRules(bool canRespawn, int seconds) {
    // A new rules object is handed over on each call instead of changing the one in use. Passing
    // false switches the countdown off, so a dead player stays dead until Respawn is called.
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->PlayerCanRespawn = canRespawn;
    rules->PlayerRespawnTime = seconds;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }
  // A hit on the body the server built for the player `id`, as an enemy's blow lands there.
  void HitOnServer(std::uint32_t id, float value) {
    engine::GameObject* body = Body(server, id);
    // A failed ASSERT leaves this helper but not the calling test, which then runs on without the
    // hit.
    ASSERT_NE(body, nullptr);
    body->GetComponent<Damageable>()->ApplyDamage(value, false, "zombie");
  }

  Peer server, a, b;
  std::uint32_t idA = 0, idB = 0;
};

TEST_F(RemotePersonConrollerTest, EachPeerAssemblesItsOwnSideOfTheAvatar) {
  StartThree();
  Avatar* own = a.Own();
  ASSERT_NE(own->LocalPlayerObject(), nullptr);
  // The owner has a rig in place of a view. The loop below expects the reverse on the peers that
  // do not own this avatar.
  EXPECT_EQ(own->View.get(), nullptr);
  EXPECT_EQ(own->ViewObject(), nullptr);

  for (const Peer* peer : {&server, &b}) {
    SCOPED_TRACE(peer->name);
    Avatar* copy = peer->Avatar(idA);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LocalPlayerObject(), nullptr);
    ASSERT_NE(ViewOf(*peer, idA), nullptr);
    EXPECT_EQ(copy->Observer(), copy->GetPersonObserver()) << "asking again gives the same observer";
  }
  // Two clients in one process each report their own rig.
  EXPECT_NE(a.Own()->LocalPlayerObject(), b.Own()->LocalPlayerObject());
  // Three peers with two avatars each give six entries, since the peers share one process and one
  // static list. Disabling two of them below leaves four.
  EXPECT_EQ(Avatar::All().size(), 6u);

  // Disabling tears down what each side built.
  engine::GameObject* rig = a.Own()->LocalPlayerObject();
  engine::GameObject* bodyOnB = Body(b, idA);
  // A Ref tests false once its object is destroyed, whereas the raw pointers could not be examined
  // after the Step.
  engine::Ref<engine::GameObject> rigRef(rig), bodyRef(bodyOnB);
  a.Own()->SetEnabled(false);
  b.Avatar(idA)->SetEnabled(false);
  Step();
  EXPECT_FALSE(rigRef);
  EXPECT_FALSE(bodyRef);
  EXPECT_EQ(Avatar::All().size(), 4u);
}

TEST_F(RemotePersonConrollerTest, OwnersChangesBecomeCommandsAndReachTheOtherClient) {
  StartThree();
  CharacterHitPoints* hp = RigHitPoints(a);
  ASSERT_NE(hp, nullptr);
  // The values are changed on the rig and no command is called here, so the avatar has to notice
  // the difference itself during the frames of Run and send it.
  hp->HP.Health = 64;
  hp->HP.Armor = 20;
  a.Own()->LocalPlayerObject()->transform()->SetPosition({4.f, 0.f, 2.f});
  Run(1.f, 0.1f);

  for (const Peer* peer : {&server, &b}) {
    SCOPED_TRACE(peer->name);
    Avatar* copy = peer->Avatar(idA);
    EXPECT_EQ(copy->Health(), 64);
    EXPECT_EQ(copy->Armor(), 20);
    ExpectNear(copy->Position(), {4.f, 0.f, 2.f}, "position");
  }
  RecordingView* view = ViewOf(b, idA);
  EXPECT_EQ(view->health, 64);
  ExpectNear(view->position, {4.f, 0.f, 2.f}, "the view's position");
  // The recording view keeps armour as a line of text, not as a field like health, so the list is
  // searched for it.
  EXPECT_NE(std::find(view->lines.begin(), view->lines.end(), "Armor 20"), view->lines.end());
  // B's rig is B's own: its values did not move.
  EXPECT_EQ(server.Avatar(idB)->Health(), 100);
  EXPECT_EQ(a.Avatar(idB)->Health(), 100);
}

TEST_F(RemotePersonConrollerTest, TheServersCopyStaysWithinBoundsWhateverTheOwnerSends) {
  StartThree();
  // This sends commands directly and leaves the rig out, so the values arrive at the server just
  // as written in the table.
  Avatar::RemotePersonView hostile(a.Own());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void()> send;
    std::function<void(const Avatar&)> expect;
  };
  // The rows run in this order on one avatar, and some lean on earlier ones: the unknown weapon
  // must leave the 3 set just before it. Health is brought into range, so 1000 becomes 100 and -20
  // becomes 0, while a bad weapon id or position is dropped and the old value stays.
  const std::vector<Case> cases = {
      {"health above the top", [&] { hostile.CmdSetHealth(1000); },
       [](const Avatar& s) { EXPECT_EQ(s.Health(), 100); }},
      {"negative health", [&] { hostile.CmdSetHealth(-20); }, [](const Avatar& s) { EXPECT_EQ(s.Health(), 0); }},
      {"the lowest int", [&] { hostile.CmdSetHealth(INT_MIN); }, [](const Avatar& s) { EXPECT_EQ(s.Health(), 0); }},
      {"health in range", [&] { hostile.CmdSetHealth(55); }, [](const Avatar& s) { EXPECT_EQ(s.Health(), 55); }},
      {"negative armour", [&] { hostile.CmdSetArmor(-5); }, [](const Avatar& s) { EXPECT_EQ(s.Armor(), 0); }},
      {"armour", [&] { hostile.CmdSetArmor(250); }, [](const Avatar& s) { EXPECT_EQ(s.Armor(), 250); }},
      {"a known weapon", [&] { hostile.CmdWeaponChanged(3); }, [](const Avatar& s) { EXPECT_EQ(s.WeaponID(), 3); }},
      {"an unknown weapon", [&] { hostile.CmdWeaponChanged(999); },
       [](const Avatar& s) { EXPECT_EQ(s.WeaponID(), 3); }},
      {"a negative weapon", [&] { hostile.CmdWeaponChanged(-1); }, [](const Avatar& s) { EXPECT_EQ(s.WeaponID(), 3); }},
      {"no weapon", [&] { hostile.CmdWeaponChanged(0); }, [](const Avatar& s) { EXPECT_EQ(s.WeaponID(), 0); }},
      {"a position",
       [&] {
         // This valid position also gives the NaN row after it something to keep.
         hostile.CmdSetPosition({1.f, 2.f, 3.f});
       },
       [](const Avatar& s) {
         ExpectNear(s.Position(), {1.f, 2.f, 3.f}, "kept");
       }},
      {"a position with NaN",
       [&] {
         hostile.CmdSetPosition({nan, 0.f, 0.f});
       },
       [](const Avatar& s) {
         ExpectNear(s.Position(), {1.f, 2.f, 3.f}, "unchanged");
       }},
      {"an infinite aim point",
       [&] {
         // Only finiteness is checked, so the row does not depend on which aim point was held
         // before.
         hostile.CmdSetTarget({0.f, inf, 0.f});
       },
       [](const Avatar& s) { EXPECT_TRUE(engine::math::Finite(s.Target())); }},
      {"a display name of 32 characters", [&] { hostile.CmdDisplayName(std::string(32, 'n')); },
       [](const Avatar& s) { EXPECT_EQ(s.DisplayName(), std::string(32, 'n')); }},
      {"a display name of 33 characters", [&] { hostile.CmdDisplayName(std::string(33, 'n')); },
       [](const Avatar& s) { EXPECT_EQ(s.DisplayName(), std::string(32, 'n')); }},
      {"three attacks",
       [&] {
         // The index counts attacks, and no earlier row attacks, so three commands take it from 0
         // to 3.
         for (int i = 0; i < 3; ++i) hostile.CmdAtack();
       },
       [](const Avatar& s) { EXPECT_EQ(s.AtackIndex(), 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.send();
    // The command has to reach the server and the result has to reach B before either copy is
    // read.
    Settle();
    c.expect(*server.Avatar(idA));
    c.expect(*b.Avatar(idA));  // what the others see is the server's copy
  }
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no weapon has that id"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the position is not finite"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "health 1000 is out of range, kept as 100"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the display name is longer than 32 characters"));
}

TEST_F(RemotePersonConrollerTest, OnADedicatedServerOnlyAVerifiedPlayersCommandsCount) {
  StartThree();
  Role::SetProcess(Role::Process::DedicatedServer);
  // StartThree marked the connection as verified, so that is taken back here for A alone.
  server.ConnectionOf(idA)->verified = false;
  Avatar::RemotePersonView sender(a.Own());
  sender.CmdSetHealth(40);
  sender.CmdSetPosition({3.f, 0.f, 0.f});
  Settle();
  EXPECT_EQ(server.Avatar(idA)->Health(), 100);
  ExpectNear(server.Avatar(idA)->Position(), {0.f, 0.f, 0.f}, "refused");
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "the sender is not a verified player"));

  server.ConnectionOf(idA)->verified = true;
  // The same command now gets through, which shows that the flag, not the value 40, was the reason
  // for the refusal.
  sender.CmdSetHealth(40);
  Settle();
  EXPECT_EQ(server.Avatar(idA)->Health(), 40);
  EXPECT_EQ(b.Avatar(idA)->Health(), 40);
}

TEST_F(RemotePersonConrollerTest, AHitOnAPlayersBodyReachesItsOwnersRigAndComesBackAsHealth) {
  StartThree();
  HitOnServer(idB, 30.f);
  // Five frames cover the round trip: the server's damage step, the hit on B's rig, B's health
  // report to the server, and the update that A's view receives.
  Run(0.5f, 0.1f);
  ASSERT_EQ(serverDamageCalls, std::vector<std::uint32_t>{idB}) << "the server's damage step decides";
  // The rig starts at 100 and loses 30. The server's copy and A's view show 70 because the rig
  // reported it, not because they subtracted the damage themselves.
  EXPECT_EQ(RigHitPoints(b)->HP.Health, 70);
  EXPECT_EQ(RigHitPoints(a)->HP.Health, 100);
  EXPECT_EQ(server.Avatar(idB)->Health(), 70);
  EXPECT_EQ(ViewOf(a, idB)->health, 70);

  // A's own shot at B's body on A goes to the server as A's damage command.
  auto* senderA = a.Own()->GetComponent<StubCommands>();
  Body(a, idB)->GetComponent<Damageable>()->ApplyDamage(10.f, false, "A");
  // The stub on A's own avatar lists what was sent, with the target and the amount, so the command
  // can be checked without a second damage calculation.
  ASSERT_EQ(senderA->sent.size(), 1u);
  EXPECT_EQ(senderA->sent[0].target, idB);
  EXPECT_FLOAT_EQ(senderA->sent[0].value, 10.f);
  EXPECT_EQ(RigHitPoints(b)->HP.Health, 70) << "nothing is applied on the shooter's client";
}

TEST_F(RemotePersonConrollerTest, ADeadPlayerIsRevivedByTheServersRespawnCallAndByTheCountdown) {
  StartThree();
  // Without the countdown, the later return to 100 can only come from the Respawn call.
  SetRules(false, 0);
  // 150 is more than the full 100, so this also shows that health stops at 0 and does not go to
  // -50.
  HitOnServer(idB, 150.f);
  Run(0.5f, 0.1f);
  EXPECT_EQ(server.Avatar(idB)->Health(), 0);
  EXPECT_EQ(ViewOf(a, idB)->health, 0);
  EXPECT_THROW(a.Avatar(idB)->Respawn(), std::logic_error) << "only the server revives others";

  // The call is made on the server's copy, but it is B's rig that recovers. The server's own value
  // follows once the rig has reported its health.
  server.Avatar(idB)->Respawn();
  Run(0.5f, 0.1f);
  EXPECT_EQ(RigHitPoints(b)->HP.Health, 100);
  EXPECT_EQ(server.Avatar(idB)->Health(), 100);
  EXPECT_EQ(ViewOf(a, idB)->health, 100);

  // With the rules' countdown the rig comes back by itself after the respawn time.
  SetRules(true, 3);
  HitOnServer(idB, 150.f);
  // With a respawn time of 3 s the two runs lie on either side of it: still dead after 2.5 s,
  // alive again by 4 s.
  Run(2.5f, 0.1f);
  EXPECT_EQ(server.Avatar(idB)->Health(), 0);
  Run(1.5f, 0.1f);
  EXPECT_EQ(server.Avatar(idB)->Health(), 100);
}

TEST_F(RemotePersonConrollerTest, AnIdlePlayerIsKickedAndTheActiveOneIsNot) {
  StartThree();
  engine::Transform* rigA = a.Own()->LocalPlayerObject()->transform();
  CharacterHitPoints* hpB = RigHitPoints(b);
  // A walks a step every 30 s; B only changes armour, which is no activity.
  for (int i = 1; i <= 4; ++i) {
    Run(30.f);
    rigA->SetPosition({static_cast<float>(i), 0.f, 0.f});
    hpB->HP.Armor = 100 - i;
  }
  Run(2.f);  // 122 s
  // The peers share one log, so a count of 1 means that A's client did not react to the notice
  // meant for B.
  EXPECT_EQ(logs().Count(engine::LogType::Log, "You are kicked"), 1) << "only B's own client acts on it";
  EXPECT_EQ(closedConnections, 1);
  EXPECT_EQ(logs().Count(engine::LogType::Log, "OneButtonDialog"), 1) << "the kicked player is told";
  EXPECT_NE(std::find(first->names().begin(), first->names().end(), "Network.PlayerKicked"), first->names().end());
  ASSERT_NE(server.Avatar(idB), nullptr) << "still there during the grace";

  // The extra half second carries the clock past the 10 s grace, which began with the notice.
  Run(10.5f);
  EXPECT_EQ(server.Avatar(idB), nullptr) << "disconnected 10 s after the notice";
  EXPECT_NE(server.Avatar(idA), nullptr);
}

TEST_F(RemotePersonConrollerTest, AClientShowingAnAdvertIgnoresTheNoticeButIsStillDisconnected) {
  server = StartServer();
  b = StartClient(server, "clientB");
  idB = b.Own()->netId();
  server.ConnectionOf(idB)->verified = true;
  // This hook tells the client that an advert is showing. It is static, so it applies to each
  // avatar in the process.
  RemotePersonConroller::links.advertShowing = [] { return true; };
  Run(122.f);
  EXPECT_EQ(logs().Count(engine::LogType::Log, "You are kicked"), 0);
  EXPECT_EQ(closedConnections, 0);
  // The client closed nothing itself, so the avatar's disappearance comes from the server, which
  // does not wait for the client to act.
  Run(10.5f);
  EXPECT_EQ(server.Avatar(idB), nullptr);
}

// What counts as activity: with a weapon in hand from the start, each row reports one kind of
// change every 50 s for 260 s (the first attack or reload after the weapon only sets the
// observer's baseline).
struct Activity {
  const char* what;
  // The int is the number of the report, 1 to 4. Rows derive their value from it where repeating
  // the same value would be no change.
  std::function<void(Avatar::RemotePersonView&, int)> report;
  bool kicked;
};

class IdleActivityTest : public RemotePersonConrollerTest, public ::testing::WithParamInterface<Activity> {};

TEST_P(IdleActivityTest, OnlyMovingFightingAndHealthKeepAPlayerFromTheKick) {
  server = StartServer();
  b = StartClient(server, "clientB");
  idB = b.Own()->netId();
  server.ConnectionOf(idB)->verified = true;
  Avatar::RemotePersonView reports(b.Own());
  // The weapon is reported at time 0, so in rows that do not count as activity the idle time runs
  // from the very start.
  reports.CmdWeaponChanged(3);
  // Reports fall at 50, 100, 150 and 200 s and the test ends at 260 s. A row that counts is never
  // idle for more than 60 s; one that does not is idle throughout, long enough for both the notice
  // and the grace.
  for (int i = 1; i <= 4; ++i) {
    Run(50.f);
    GetParam().report(reports, i);
  }
  Run(60.f);
  EXPECT_EQ(server.Avatar(idB) == nullptr, GetParam().kicked);
  EXPECT_EQ(closedConnections, GetParam().kicked ? 1 : 0);
}

// Rows that alternate use odd and even report numbers. The weapon in hand is 3, so the first
// report sends 17; sending 3 first would change nothing.
INSTANTIATE_TEST_SUITE_P(
    Reports, IdleActivityTest,
    ::testing::Values(Activity{"a move of a unit",
                               [](auto& r, int i) {
                                 // Successive positions lie one unit apart, so each report is a
                                 // real move.
                                 r.CmdSetPosition({static_cast<float>(i), 0.f, 0.f});
                               },
                               false},
                      Activity{"a weapon change", [](auto& r, int i) { r.CmdWeaponChanged(i % 2 == 1 ? 17 : 3); },
                               false},
                      Activity{"automatic fire", [](auto& r, int i) { r.CmdAutoShooting(i % 2 == 1); }, false},
                      Activity{"an attack", [](auto& r, int) { r.CmdAtack(); }, false},
                      Activity{"a reload", [](auto& r, int) { r.CmdReload(); }, false},
                      Activity{"a health change", [](auto& r, int i) { r.CmdSetHealth(90 - i); }, false},
                      Activity{"crouching", [](auto& r, int i) { r.CmdSetCrouching(i % 2 == 1); }, true},
                      Activity{"aiming",
                               [](auto& r, int i) {
                                 // The aim point shifts by 10 units per report, so the expected
                                 // kick cannot be put down to too small a change.
                                 r.CmdSetTarget({0.f, 0.f, 10.f * static_cast<float>(i)});
                               },
                               true},
                      Activity{"an armour change", [](auto& r, int i) { r.CmdSetArmor(i); }, true}),
    [](const ::testing::TestParamInfo<Activity>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so the spaces are
      // dropped: "a move of a unit" becomes "amoveofaunit". Two rows must not end up with the same
      // name.
      std::string name;
      for (const char* c = info.param.what; *c != 0; ++c) {
        // The cast is needed because isalnum is undefined for negative char values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST_F(RemotePersonConrollerTest, ADeadPlayerIsNotKickedAndTheIdleMarkerNeedsMoreThanTwentySeconds) {
  StartThree();
  SetRules(false, 0);
  Avatar* bOnA = a.Avatar(idB);
  // The idle marker is checked on A's copy of B, apart from the server's kick. The timer is read
  // as counting from this call.
  bOnA->UpdateAFK();
  Run(20.5f);
  // The timer gives whole seconds, so 20.5 s reads as 20, and the marker needs more than that. One
  // second later it is on.
  EXPECT_EQ(bOnA->AFKTimer(), 20);
  EXPECT_FALSE(bOnA->isAfkNow());
  Run(1.f);
  EXPECT_TRUE(bOnA->isAfkNow());

  HitOnServer(idB, 150.f);
  Run(1.f);
  EXPECT_FALSE(bOnA->isAfkNow()) << "a dead player shows no idle marker";
  // Ten minutes dead, while A keeps walking.
  engine::Transform* rigA = a.Own()->LocalPlayerObject()->transform();
  // Twenty rounds of 30 s make the ten minutes. A has to keep moving, or its own kick would spoil
  // the count of zero below.
  for (int i = 1; i <= 20; ++i) {
    Run(30.f);
    rigA->SetPosition({static_cast<float>(i), 0.f, 0.f});
  }
  EXPECT_EQ(logs().Count(engine::LogType::Log, "You are kicked"), 0);
  EXPECT_NE(server.Avatar(idB), nullptr);
}

TEST_F(RemotePersonConrollerTest, UnloadedItemsAreCountedOnTheServerAndShownOnlyToTheOwner) {
  StartThree();
  // The server's value goes to the owner alone, so B's copy of A still reads 0 afterwards.
  server.Avatar(idA)->SetUnloadedItemsCount(3);
  Settle();
  EXPECT_EQ(server.Avatar(idA)->UnloadedItemsCount(), 3);
  EXPECT_EQ(a.Own()->UnloadedItemsCount(), 3);
  EXPECT_EQ(b.Avatar(idA)->UnloadedItemsCount(), 0);

  // Setting the count on a client logs an error but does not stop the assignment. The value stays
  // on that copy and does not travel to the server.
  b.Avatar(idA)->SetUnloadedItemsCount(5);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "UnloadedItemsCount property can changed only from server"));
  EXPECT_EQ(b.Avatar(idA)->UnloadedItemsCount(), 5) << "the local copies change anyway";
  Settle();
  EXPECT_EQ(server.Avatar(idA)->UnloadedItemsCount(), 3);
}

TEST_F(RemotePersonConrollerTest, TheLocalPlayerIsLoggedMissingUntilOneExists) {
  EXPECT_EQ(Avatar::LocalPlayer(), nullptr);
  EXPECT_EQ(Avatar::LocalPlayer(), nullptr);
  // The failed lookup is logged on each call, not just once, so two calls give two errors.
  EXPECT_EQ(logs().Count(engine::LogType::Error, "LocalPlayer not found in RemotePersonController"), 2);
  server = StartServer();
  a = StartClient(server, "clientA");
  EXPECT_EQ(Avatar::LocalPlayer(), a.Own());
}

TEST_F(RemotePersonConrollerTest, UpdatesCarryTheMaskAndOnlyTheChangedValues) {
  StartThree();
  Avatar* onServer = server.Avatar(idA);
  // Values set while the players joined may still be marked as changed. Clearing the marks leaves
  // only what the test does next.
  onServer->ClearAllDirtyBits();
  {
    engine::NetworkWriter writer;
    EXPECT_FALSE(onServer->OnSerialize(writer, false));
    // With nothing changed the mask is still written, as a single zero byte, and the return value
    // says there is nothing to send.
    EXPECT_EQ(Bytes(writer), std::vector<std::uint8_t>{0x00});
  }
  // Called on the server's own copy, the commands run at once, with no message in between.
  onServer->CmdAtack();
  onServer->CmdAtack();
  {
    engine::NetworkWriter writer;
    EXPECT_TRUE(onServer->OnSerialize(writer, false));
    // Mask 0x08 has bit 3 set, for the attack index, and the value 2 follows. Two changes of one
    // field give one entry with its latest value.
    EXPECT_EQ(Bytes(writer), (std::vector<std::uint8_t>{0x08, 0x02}));
  }
  // Without this the attack index would be written again ahead of the name.
  onServer->ClearAllDirtyBits();
  onServer->CmdDisplayName(std::string("Ann"));
  {
    engine::NetworkWriter writer;
    EXPECT_TRUE(onServer->OnSerialize(writer, false));
    // The mask now needs two bytes. The top bit of 0x80 says that another follows, and 0x10
    // shifted left by seven gives 0x800, which is bit 11. The name comes after its length 3, held
    // in two bytes with the low one first.
    EXPECT_EQ(Bytes(writer), (std::vector<std::uint8_t>{0x80, 0x10, 0x03, 0x00, 'A', 'n', 'n'}));
  }
  // Writing to a local writer does not clear the change marks, so the name is still sent to B in
  // the normal way.
  Settle();
  EXPECT_EQ(b.Avatar(idA)->DisplayName(), std::optional<std::string>("Ann"));
}

// A host: the server and one player in one process, and a remote client.
class HostedAvatarTest : public AvatarNetTest {
 protected:
  void SetUp() override {
    // The host is server and owner at once, so host.Own() is both the server's copy of that avatar
    // and the one with a rig.
    host = StartHost();
    client = StartClient(host, "client");
    idH = host.Own()->netId();
    idC = client.Own()->netId();
    host.ConnectionOf(idC)->verified = true;
  }
  Peer host, client;
  std::uint32_t idH = 0, idC = 0;
};

TEST_F(HostedAvatarTest, DamageToTheHostsOwnAvatarGoesToItsRigAndToAnotherPlayerThroughTheServerAtOnce) {
  host.Own()->SetDamage(Hit(25.f));
  EXPECT_TRUE(serverDamageCalls.empty());
  // Checked before Settle: the rig loses 25 within the call itself, and the server's damage step
  // is not involved. The avatar's own health value follows later, through the rig's report.
  EXPECT_EQ(host.Own()->LocalPlayerObject()->GetComponent<CharacterHitPoints>()->HP.Health, 75);
  Settle();
  EXPECT_EQ(host.Own()->Health(), 75);
  EXPECT_EQ(client.Avatar(idH)->Health(), 75);

  host.Avatar(idC)->SetDamage(Hit(5.f));
  // For another player's avatar the host runs the server's damage step directly. The client's rig
  // takes the 5 after Settle and reports 95 back.
  EXPECT_EQ(serverDamageCalls, std::vector<std::uint32_t>{idC}) << "calculated at once, no command sent";
  EXPECT_TRUE(host.Own()->GetComponent<StubCommands>()->sent.empty());
  Settle();
  EXPECT_EQ(RigHitPoints(client)->HP.Health, 95);
  EXPECT_EQ(host.Avatar(idC)->Health(), 95);
}

TEST_F(HostedAvatarTest, TheHostsOwnAvatarIsNeverKicked) {
  engine::Transform* rigC = client.Own()->LocalPlayerObject()->transform();
  // Seven rounds of 120 frames at 0.25 s make 210 s, well past the 122 s after which an idle
  // client has been kicked. The client moves every 30 s, so the host is the one idle player.
  for (int i = 1; i <= 7; ++i) {
    for (int s = 0; s < 120; ++s) Step(0.25f);
    rigC->SetPosition({static_cast<float>(i), 0.f, 0.f});
  }
  EXPECT_EQ(logs().Count(engine::LogType::Log, "You are kicked"), 0);
  EXPECT_EQ(closedConnections, 0);
  EXPECT_NE(host.Own(), nullptr);
  EXPECT_NE(host.Avatar(idC), nullptr);
}

}  // namespace
}  // namespace avatartest

namespace avatartest {
namespace {

class KnownWeaponsTest : public testsupport::EngineTest {
 protected:
  // The registered resources and the known ids are static and outlast a test, so both are emptied
  // here. Otherwise id 42 would still be known to later tests in the process.
  ~KnownWeaponsTest() override {
    engine::Resources::Clear();
    RemotePersonConroller::SetKnownWeaponIds({});
  }
};

TEST_F(KnownWeaponsTest, TheWeaponDefinitionsNameTheIdsAReportMayHoldOnceTheyAreThere) {
  // The test must begin with no known ids, whatever ran before it, because an empty set is what
  // makes the next question look for definitions.
  RemotePersonConroller::SetKnownWeaponIds({});
  EXPECT_FALSE(RemotePersonConroller::IsKnownWeapon(42)) << "nothing is known before the definitions load";
  auto settings = std::make_shared<WeaponSettings>("Rifle");
  // The id that a report may hold is taken from the shop settings, not from the name or the
  // resource path.
  settings->ShopSettings.itemID = 42;
  engine::Resources::Register("Weapons/Rifle", settings);
  // The earlier lookup found nothing, and that result is not kept as final, so definitions
  // registered later are still picked up.
  EXPECT_TRUE(RemotePersonConroller::IsKnownWeapon(42)) << "looked up again once they are";
  EXPECT_FALSE(RemotePersonConroller::IsKnownWeapon(43));
  // Only the first question found no definitions. Asking for the unknown id 43 once they are
  // loaded is answered with false and adds no second warning.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "No weapon definitions"), 1);
}

}  // namespace
}  // namespace avatartest
