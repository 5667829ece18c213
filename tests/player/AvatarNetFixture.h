#pragma once
// Player avatars over the in-process network on the manual clock: a server (or a host) and
// clients, each under its own root. Every player object carries a stand-in for the network
// commands (the hit sender and the server's targeted hit) and the avatar; each owner builds a
// small first-person rig (receiver, character hit points, damage sink, first-person state) and
// every other peer a third-person body from the avatar's body builder, dressed with a
// recording view.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundations/Role.h"
#include "hud/PlayerIndicatorsController.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/AvatarAssembly.h"
#include "player/CharacterHitPoints.h"
#include "player/FirstPersonState.h"
#include "player/ImpactsPerFirstPersone.h"
#include "player/RemotePersonConroller.h"
#include "tests/support/AnalyticsFixture.h"
#include "tests/support/net/LoopbackPeers.h"
#include "tests/support/player/PlayerState.h"
#include "units/Damageable.h"
#include "units/IImpactSender.h"

namespace avatartest {

// Stands in for the player's network commands: records the hits it is asked to send, and
// carries the server's targeted hit to the owner, where OnTargetDamage raises it.
class StubCommands : public engine::NetworkBehaviour, public IImpactSender {
 public:
  struct SentHit {
    std::uint32_t target = 0;
    float value = 0.f;
  };
  std::vector<SentHit> sent;
  engine::Event<DamageImpact> OnTargetDamage;

  void SendImpactMessageFromClientToServer(engine::NetworkIdentity* id, const DamageImpact& impact) override {
    sent.push_back({id != nullptr ? id->netId() : 0u, impact.DamageValue});
  }
  bool IsLocalSender() const override { return isLocalPlayer(); }
  void TargetSetDamage(engine::NetworkConnection* connection, const DamageImpact& impact) {
    SendTargetRpc(kTargetSetDamage, connection, impact);
  }

 protected:
  void OnEnable() override { JoinSenders(); }
  void OnDisable() override { LeaveSenders(); }

 private:
  void ClientSetDamage(DamageImpact impact) { OnTargetDamage.Invoke(impact); }
  static inline const engine::TargetRpc<&StubCommands::ClientSetDamage> kTargetSetDamage{"TargetSetDamage"};
};

// The third-person view: one line per call.
class RecordingView : public engine::Component, public IPersonView {
 public:
  std::vector<std::string> lines;
  int health = -1;
  engine::Vector3 position{0.f};

  void CmdWeaponChanged(int weaponIndex) override { lines.push_back("Weapon " + std::to_string(weaponIndex)); }
  void CmdAutoShooting(bool state) override { lines.push_back(std::string("AutoShooting ") + (state ? "on" : "off")); }
  void CmdSpin(bool state) override { lines.push_back(std::string("Spin ") + (state ? "on" : "off")); }
  void CmdAtack() override { lines.push_back("Atack"); }
  void CmdReload() override { lines.push_back("Reload"); }
  void CmdSetPosition(engine::Vector3 p) override {
    position = p;
    lines.push_back("Position");
  }
  void CmdSetTarget(engine::Vector3) override { lines.push_back("Target"); }
  void CmdSetCrouching(bool state) override { lines.push_back(std::string("Crouching ") + (state ? "on" : "off")); }
  void CmdSetHealth(int state) override {
    health = state;
    lines.push_back("Health " + std::to_string(state));
  }
  void CmdSetArmor(int state) override { lines.push_back("Armor " + std::to_string(state)); }
  void CmdDisplayName(const std::optional<std::string>& name) override {
    lines.push_back("Name " + name.value_or("none"));
  }
};

struct Peer : testsupport::LoopbackPeer {
  // This peer's copy of the avatar of net id `netId`.
  RemotePersonConroller* Avatar(std::uint32_t netId) const { return Get<RemotePersonConroller>(netId); }
  // The avatar of this peer's own player (a client or a host).
  RemotePersonConroller* Own() const { return LocalPlayerComponent<RemotePersonConroller>(); }
  // On the server: the connection of the player whose avatar has net id `netId`.
  engine::NetworkConnection* ConnectionOf(std::uint32_t netId) const {
    engine::NetworkIdentity* identity = manager->server()->FindLocalObject(netId);
    return identity != nullptr ? identity->connectionToClient() : nullptr;
  }
};

class AvatarNetTest : public testsupport::LoopbackPeersTest<testsupport::AnalyticsTest, Peer> {
 protected:
  AvatarNetTest() {
    engine::Debug::SetConsoleOutput(false);
    RemotePersonConroller::SetKnownWeaponIds({3, 17});

    rigTemplate = engine::GameObject::CreateTemplate("Rig");
    rigTemplate->AddComponent<Damageable>()->Side = Damageable::UnitSide::Peoples;
    rigTemplate->AddComponent<CharacterHitPoints>();
    rigTemplate->AddComponent<ImpactsPerFirstPersone>();
    rigTemplate->AddComponent<FirstPersonState>();

    bodyTemplate = AvatarAssembly::CreateThirdPersonBodyTemplate([](engine::GameObject& body, bool headless) {
      if (!headless) body.AddComponent<RecordingView>();
    });

    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<StubCommands>();
    AvatarAssembly::AddAvatar(*playerTemplate, rigTemplate, bodyTemplate);

    // What the match's network commands do: the server's step passes a hit on a player to that
    // player's own client, whose commands hand it to the avatar.
    RemotePersonConroller::links.serverDamage = [this](RemotePersonConroller& avatar, engine::NetworkIdentity* id,
                                                       const DamageImpact& impact) {
      serverDamageCalls.push_back(id != nullptr ? id->netId() : 0u);
      if (auto* commands = avatar.GetComponent<StubCommands>())
        commands->TargetSetDamage(id->connectionToClient(), impact);
    };
    RemotePersonConroller::links.watchOwnerDamage = [](RemotePersonConroller& avatar) {
      if (auto* commands = avatar.GetComponent<StubCommands>()) {
        commands->OnTargetDamage.Add([owner = engine::Ref<RemotePersonConroller>(&avatar)](const DamageImpact& impact) {
          if (owner) owner->SetDamage(impact);
        });
      }
    };
    RemotePersonConroller::links.closeConnection = [this] { ++closedConnections; };
  }

  ~AvatarNetTest() override {
    RemotePersonConroller::SetKnownWeaponIds({});
    Role::Reset();
    for (auto* t : {playerTemplate, rigTemplate, bodyTemplate}) engine::DestroyImmediate(t);
  }

  // A host or a client is stepped until it has its own avatar, then a little more; the host
  // trusts its own connection.
  void AwaitHost(Peer& host) override {
    EXPECT_TRUE(StepUntil([&] { return host.Own() != nullptr; }, 20));
    if (RemotePersonConroller* own = host.Own()) {
      if (engine::NetworkConnection* connection = host.ConnectionOf(own->netId())) connection->verified = true;
    }
    Settle();
  }
  void AwaitClient(Peer& client) override {
    EXPECT_TRUE(StepUntil([&] { return client.Own() != nullptr; }, 30));
    Settle();
  }
  void Settle(int frames = 6) { StepFrames(frames); }

  // The first-person rig an owner built.
  static CharacterHitPoints* RigHitPoints(const Peer& owner) {
    engine::GameObject* rig = owner.Own()->LocalPlayerObject();
    return rig != nullptr ? rig->GetComponent<CharacterHitPoints>() : nullptr;
  }
  // The body a peer built for the avatar of net id `netId`.
  static engine::GameObject* Body(const Peer& peer, std::uint32_t netId) {
    RemotePersonConroller* avatar = peer.Avatar(netId);
    return avatar != nullptr ? avatar->ViewObject() : nullptr;
  }
  static RecordingView* ViewOf(const Peer& peer, std::uint32_t netId) {
    RemotePersonConroller* avatar = peer.Avatar(netId);
    return avatar != nullptr ? dynamic_cast<RecordingView*>(avatar->View.get()) : nullptr;
  }
  static DamageImpact Hit(float value) {
    DamageImpact impact;
    impact.DamageValue = value;
    impact.AttackerID = "zombie";
    return impact;
  }

  engine::GameObject* rigTemplate = nullptr;
  engine::GameObject* bodyTemplate = nullptr;
  std::vector<std::uint32_t> serverDamageCalls;
  int closedConnections = 0;
  testsupport::PlayerState _playerState;
};

}  // namespace avatartest
