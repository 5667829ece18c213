// The avatar's pieces on the player template, and the third-person body every peer but the
// owner builds: headless on a dedicated server, still hit-testable there.

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundations/Role.h"
#include "platform/physics/Collider.h"
#include "player/NetworkPersonHitpoints.h"
#include "player/PlayerView.h"
#include "player/ThirdPersonView.h"
#include "tests/player/AvatarNetFixture.h"

namespace avatartest {
namespace {

class AvatarAssemblyTest : public AvatarNetTest {};

TEST_F(AvatarAssemblyTest, TheBodyCarriesWhatHitTestingNeedsAndTheDresserTheRest) {
  engine::GameObject* body = engine::Instantiate(bodyTemplate);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // clone's name may carry a suffix.
  EXPECT_EQ(body->name().rfind(std::string(AvatarAssembly::kBodyName), 0), 0u);
  auto* receiver = body->GetComponent<Damageable>();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->Side, Damageable::UnitSide::Peoples);
  auto* hitPoints = body->GetComponent<NetworkPersonHitpoints>();
  ASSERT_NE(hitPoints, nullptr);
  // The comparison is with the component fetched from the clone, so a reference still pointing
  // into the template would fail.
  EXPECT_EQ(receiver->HitPoints.get(), hitPoints) << "the clone's receiver takes the clone's hit points";
  EXPECT_NE(body->GetComponent<engine::CapsuleCollider>(), nullptr);
  EXPECT_NE(body->GetComponent<ThirdPersonImpactsTranslator>(), nullptr);
  // This view comes from the dresser the fixture passed when it built the template, which adds it
  // only to a body that is not headless.
  EXPECT_NE(body->GetComponent<RecordingView>(), nullptr);
  EXPECT_EQ(body->GetComponent<ThirdPersonView>(), nullptr) << "the dresser's view replaces the bare one";

  // The health the view copies in is what alive means; damage never goes through.
  hitPoints->HP.Health = 0;
  EXPECT_FALSE(receiver->IsAlive());
  EXPECT_THROW(hitPoints->SetDamage(Hit(10.f)), std::logic_error);
}

TEST_F(AvatarAssemblyTest, WithoutADresserClientsGetABareViewAndADedicatedServerNone) {
  engine::GameObject* plain = AvatarAssembly::CreateThirdPersonBodyTemplate();
  EXPECT_NE(plain->GetComponent<ThirdPersonView>(), nullptr);
  EXPECT_NE(plain->GetComponent<PlayerView>(), nullptr);
  // The fixture destroys only its own three templates, so each one made in a test has to be
  // destroyed there.
  engine::DestroyImmediate(plain);

  // The builder looks at the role when it is called, so the role must be set first. It is shared
  // by the whole process, and the fixture's destructor resets it.
  Role::SetProcess(Role::Process::DedicatedServer);
  engine::GameObject* headless = AvatarAssembly::CreateThirdPersonBodyTemplate();
  EXPECT_EQ(headless->GetComponent<ThirdPersonView>(), nullptr);
  EXPECT_EQ(headless->GetComponent<PlayerView>(), nullptr);
  EXPECT_NE(headless->GetComponent<Damageable>(), nullptr);
  EXPECT_NE(headless->GetComponent<NetworkPersonHitpoints>(), nullptr);
  EXPECT_NE(headless->GetComponent<ThirdPersonImpactsTranslator>(), nullptr);
  bool toldHeadless = false;
  // The dresser runs on a dedicated server as well; the flag lets it leave out what is only for
  // show.
  engine::GameObject* dressed = AvatarAssembly::CreateThirdPersonBodyTemplate(
      [&](engine::GameObject&, bool isHeadless) { toldHeadless = isHeadless; });
  EXPECT_TRUE(toldHeadless);
  engine::DestroyImmediate(headless);
  engine::DestroyImmediate(dressed);
}

TEST_F(AvatarAssemblyTest, TheAvatarJoinsThePlayerTemplateAfterWhatIsThereWithItsTemplates) {
  engine::GameObject* player = engine::GameObject::CreateTemplate("MatchPlayer");
  player->AddComponent<engine::NetworkIdentity>();
  player->AddComponent<StubCommands>();
  RemotePersonConroller* avatar = AvatarAssembly::AddAvatar(*player, rigTemplate, bodyTemplate);
  auto behaviours = player->GetComponents<engine::NetworkBehaviour>();
  // The network identity is not counted: the two are the stub commands, added first, and the
  // avatar. Adding the avatar earlier would change its index.
  ASSERT_EQ(behaviours.size(), 2u);
  EXPECT_EQ(behaviours[1], avatar) << "behaviours are numbered in order on both peers";
  EXPECT_EQ(avatar->LocalPlayerPrefab.get(), rigTemplate);
  EXPECT_EQ(avatar->ViewPrefab.get(), bodyTemplate);

  // Null templates are reported as warnings, one for each, and do not stop the call.
  AvatarAssembly::AddAvatar(*player, nullptr, nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no first-person rig template"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no third-person body template"));
  engine::DestroyImmediate(player);
}

TEST_F(AvatarAssemblyTest, AHeadlessServersBodyStandsWhereThePlayerIsAndItsHitsReachTheAvatar) {
  Role::SetProcess(Role::Process::DedicatedServer);
  engine::GameObject* headless = AvatarAssembly::CreateThirdPersonBodyTemplate();
  // The fixture built its body template before the role changed, so that one carries a view. The
  // headless body has to be in place before the server starts and players are made from the
  // template.
  playerTemplate->GetComponent<RemotePersonConroller>()->ViewPrefab = headless;
  Peer server = StartServer();
  Peer client = StartClient(server, "client");
  const std::uint32_t id = client.Own()->netId();
  // The fixture marks only a host's own connection as verified, so a remote client's is marked by
  // hand.
  server.ConnectionOf(id)->verified = true;

  RemotePersonConroller* onServer = server.Avatar(id);
  EXPECT_EQ(onServer->View.get(), nullptr) << "no view on a dedicated server";
  // The body object is held apart from the view, so it exists, and must follow the player, even
  // with no view to receive positions.
  ASSERT_NE(onServer->ViewObject(), nullptr);

  // The owner moves its own rig; the frames that follow give the position time to reach the
  // server's body.
  client.Own()->LocalPlayerObject()->transform()->SetPosition({6.f, 0.f, -3.f});
  StepFrames(20, 0.05f);
  engine::Vector3 at = onServer->ViewObject()->transform()->position();
  EXPECT_NEAR(at.x, 6.f, 1e-4f);
  EXPECT_NEAR(at.z, -3.f, 1e-4f);

  // The hit makes a round trip: the server's body reports it to the serverDamage link, which
  // records the id and sends a targeted call to the owner. The owner's avatar takes the damage,
  // and the server then reads the health that is left, 80 after a hit of 20.
  onServer->ViewObject()->GetComponent<Damageable>()->ApplyDamage(20.f, false, "zombie");
  StepFrames(6);
  EXPECT_EQ(serverDamageCalls, std::vector<std::uint32_t>{id});
  EXPECT_EQ(onServer->Health(), 80);
  engine::DestroyImmediate(headless);
}

}  // namespace
}  // namespace avatartest
