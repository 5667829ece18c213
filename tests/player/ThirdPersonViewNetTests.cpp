// Another player's body over the in-process network: a server and two clients, each client
// showing the other player through the avatar's body dressed with the third-person view. What the
// owner sends reaches the other client's body, smoothed, with its weapon, fire and health.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/Role.h"
#include "tests/player/AvatarNetFixture.h"
#include "tests/player/fixtures/thirdperson/ThirdPersonRig.h"

namespace thirdpersontest {
namespace {

using Avatar = RemotePersonConroller;

class ThirdPersonViewNetTest : public avatartest::AvatarNetTest, public ThirdPersonKit {
 protected:
  ThirdPersonViewNetTest() {
    Definition("Rifle", 3);  // 600 a minute
    rifle = WeaponTemplate("Rifle", ViewType::Auto1);
    BuildBodyTemplate();
  }
  ~ThirdPersonViewNetTest() override {
    for (GameObject* t : _dressed) engine::DestroyImmediate(t);
  }

  // The body template as the process builds it at start: headless on a dedicated server.
  void BuildBodyTemplate() {
    GameObject* dressed = AvatarAssembly::CreateThirdPersonBodyTemplate([this](GameObject& body, bool headless) {
      if (headless) return;
      Dress(body, {rifle}, bodyController.get(), nullptr);
    });
    _dressed.push_back(dressed);
    playerTemplate->GetComponent<Avatar>()->ViewPrefab = dressed;
  }

  void StartThree() {
    server = StartServer();
    a = StartClient(server, "clientA");
    b = StartClient(server, "clientB");
    idA = a.Own()->netId();
    server.ConnectionOf(idA)->verified = true;
    server.ConnectionOf(b.Own()->netId())->verified = true;
  }
  void Frames(int count) { StepFrames(count, kFrame); }

  ThirdPersonWeaponController* rifle = nullptr;
  std::vector<GameObject*> _dressed;
  avatartest::Peer server, a, b;
  std::uint32_t idA = 0;
};

TEST_F(ThirdPersonViewNetTest, TheOwnersMovesWeaponFireAndDeathShowOnTheOtherClientsBody) {
  StartThree();
  GameObject* shownOnB = Body(b, idA);
  ASSERT_NE(shownOnB, nullptr);
  thirdpersontest::Body body = PartsOf(*shownOnB);
  ASSERT_NE(body.view, nullptr);
  EXPECT_EQ(b.Avatar(idA)->View.get(), static_cast<IPersonView*>(body.view));
  GameObject* wall = Wall(Vector3(0.f, 0.f, 20.f), "Metal", Vector3(40.f, 40.f, 0.5f));

  Avatar::RemotePersonView sender(a.Own());
  sender.CmdSetPosition(Vector3(6.f, 0.f, 0.f));
  sender.CmdWeaponChanged(3);
  Frames(4);
  // On its way, never there at once.
  float x = shownOnB->transform()->position().x;
  EXPECT_GT(x, 0.f);
  EXPECT_LT(x, 6.f);
  Frames(48);
  EXPECT_NEAR(shownOnB->transform()->position().x, 6.f, 0.01f);
  ASSERT_EQ(body.view->Weapon(), body.look->Weapons[3].get());
  EXPECT_TRUE(body.look->Weapons[3]->gameObject()->activeSelf());
  EXPECT_EQ(body.animator->GetInteger(ThirdPersonAnimator::kWeaponType), 2);

  sender.CmdSetTarget(Vector3(6.f, 0.f, 20.f));
  sender.CmdAutoShooting(true);
  Frames(16);
  EXPECT_TRUE(body.animator->GetBool(ThirdPersonAnimator::kFullAuto));
  EXPECT_GE(Count("Metal(Clone)"), 6);  // about eight a second at 1/16 s frames, less the trip
  sender.CmdAutoShooting(false);
  Frames(4);
  EXPECT_FALSE(body.animator->GetBool(ThirdPersonAnimator::kFullAuto));
  int shots = Count("Metal(Clone)");
  Frames(8);
  EXPECT_EQ(Count("Metal(Clone)"), shots);

  std::vector<std::string> ragdollCalls;
  shownOnB->GetComponentInChildren<RecordingRagdoll>(true)->out = &ragdollCalls;
  sender.CmdSetHealth(0);
  Frames(4);
  EXPECT_EQ(ragdollCalls, std::vector<std::string>{"RagdollEnable"});
  EXPECT_EQ(body.hitPoints->HP.Health, 0);
  EXPECT_TRUE(body.view->dead());
  engine::DestroyImmediate(wall);
}

TEST_F(ThirdPersonViewNetTest, AHitOnTheShownBodyGoesThroughTheAvatarToTheServer) {
  StartThree();
  thirdpersontest::Body body = PartsOf(*Body(b, idA));
  body.damageable->ApplyDamage(15.f, false, "playerB");
  Frames(4);
  // The client sends it with the local player's commands, aimed at A's avatar (in one process
  // both clients' commands count as local, so either may carry it).
  std::vector<avatartest::StubCommands::SentHit> sent;
  for (const avatartest::Peer* peer : {&a, &b}) {
    for (const auto& hit : peer->Own()->GetComponent<avatartest::StubCommands>()->sent) sent.push_back(hit);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, idA);
  EXPECT_FLOAT_EQ(sent[0].value, 15.f);
}

TEST_F(ThirdPersonViewNetTest, ADedicatedServerBuildsTheBodyWithoutItsPresentation) {
  Performance::SetServerPerformance();
  Role::SetProcess(Role::Process::DedicatedServer);
  BuildBodyTemplate();
  StartThree();
  GameObject* onServer = Body(server, idA);
  ASSERT_NE(onServer, nullptr);
  EXPECT_EQ(onServer->GetComponent<ThirdPersonView>(), nullptr);
  EXPECT_EQ(onServer->GetComponentInChildren<ThirdPersonWeaponController>(true), nullptr);
  EXPECT_EQ(onServer->GetComponentInChildren<engine::Animator>(true), nullptr);
  EXPECT_NE(onServer->GetComponent<ThirdPersonImpactsTranslator>(), nullptr);

  Avatar::RemotePersonView sender(a.Own());
  sender.CmdWeaponChanged(3);
  sender.CmdAutoShooting(true);
  Frames(16);
  EXPECT_EQ(Count("tracer"), 0);
  EXPECT_EQ(Count("Metal(Clone)"), 0);
  Role::Reset();
}

}  // namespace
}  // namespace thirdpersontest
