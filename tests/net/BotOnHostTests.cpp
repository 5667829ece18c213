// A scripted bot plays the local first-person player of a host: it turns the player with the
// look axis alone and auto-shoot does the firing, until three networked enemies are dead. Every
// hit leaves the weapon through the enemy's damage receiver, goes through the local player's
// damage command (which a host runs at once) into the server's checked damage step, and only
// that step lowers the unit's hit points and credits the player. No key is pressed by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "match/ClientAvatar.h"
#include "net/NetworkCommands.h"
#include "platform/core/Resources.h"
#include "platform/input/Input.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "player/FirstPersonRig.h"
#include "tests/support/player/WeaponTestRig.h"
#include "units/IImpactSender.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using unittest::PlainHitPoints;
using unittest::TestUnit;
using unittest::TestUnitType;

// Sets up a host over an in-memory network, a first-person rig with an automatic rifle and three
// enemies, and lets a small aiming loop play until all are dead. Each frame the loop picks the
// nearest living enemy and sets the look axis towards it; the weapon fires by itself. A hit raises
// the enemy's damage request, which the handler from SpawnUnit records and passes to the local
// player's commands. The host has to be started before units are spawned or the local player is
// looked up, and the match record must point at that player for kills to be credited.
class BotOnHostTest : public weapontest::WeaponTest {
 protected:
  BotOnHostTest() {
    walker = std::make_shared<TestUnitType>("Walker");
    engine::Resources::Register("Zombies/Walker", walker);
    playerTemplate = GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<NetworkCommands>();
    unitTemplate = GameObject::CreateTemplate("Unit");
    unitTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate->AddComponent<PlainHitPoints>();
    unitTemplate->AddComponent<TestUnit>();
    unitTemplate->AddComponent<Damageable>();
    recordTemplate = GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();

    GameObject* root = GameObject::Create("host");
    host = root->AddComponent<engine::NetworkManager>();
    host->worldRoot = root->transform();
    host->playerTemplate = playerTemplate;
    host->spawnTemplates = {unitTemplate, recordTemplate};
    host->networkPort = 0;
    host->sendInterval = 0.f;
    // The factory holds its own reference to the network, so it stays valid for as long as the
    // manager keeps the factory.
    host->transportFactory = [net = network] { return net->CreateTransport(); };
  }
  // The host is stopped while its templates still exist, then the templates go, then the
  // registered resources. The server is null when StartHost never ran, and rigTemplate is null
  // until the test creates it.
  ~BotOnHostTest() override {
    if (host->server() != nullptr) host->StopHost();
    for (GameObject* t : {playerTemplate, unitTemplate, recordTemplate, rigTemplate}) {
      if (t != nullptr) engine::DestroyImmediate(t);
    }
    engine::Resources::Clear();
  }

  // A networked unit of the test kind at `feet`, spawned by the host: a 3 m torso tagged
  // "Enemy" on the enemies' layer. As a client's unit state does, its damage requests go to
  // the server through the local player's damage command.
  TestUnit* SpawnUnit(const Vector3& feet) {
    GameObject* made = engine::Instantiate(unitTemplate, host->transform());
    auto* unit = made->GetComponent<TestUnit>();
    // The type is set before the unit is activated and spawned.
    unit->SetUnitType(walker.get());
    unit->Activate(feet, engine::math::Identity(), true);
    EXPECT_TRUE(host->server()->Spawn(made));
    GameObject* torso = GameObject::Create("Torso", made->transform());
    torso->SetTag("Enemy");
    torso->SetLayer(engine::Layers::kZombies);
    // The box is 3 m high and centred 1.5 m up, so it reaches from the feet to 3 m.
    torso->transform()->SetLocalPosition(Vector3(0.f, 1.5f, 0.f));
    torso->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1.f, 3.f, 1.f));
    engine::NetworkIdentity* identity = made->GetComponent<engine::NetworkIdentity>();
    // Each request is recorded before it is sent, so the test can count hits apart from what the
    // server makes of them. With no local player the request is recorded and goes no further.
    made->GetComponent<Damageable>()->OnDamageRequest.Add([this, identity](const DamageImpact& impact) {
      requests.push_back(impact);
      if (IImpactSender* sender = IImpactSender::Local()) sender->SendImpactMessageFromClientToServer(identity, impact);
    });
    // Switching the torso off takes the dead enemy's box out of the line of fire to the others.
    made->GetComponent<PlainHitPoints>()->OnDead.Add([unit, torso](const DamageImpact&) {
      unit->Deactivate();
      torso->SetActive(false);
    });
    return unit;
  }

  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<TestUnitType> walker;
  engine::NetworkManager* host = nullptr;
  // These are plain pointers, and the destructor destroys what they point to.
  GameObject* playerTemplate = nullptr;
  GameObject* unitTemplate = nullptr;
  GameObject* recordTemplate = nullptr;
  GameObject* rigTemplate = nullptr;
};

TEST_F(BotOnHostTest, ABotShootsThreeEnemiesDeadThroughTheDamageCommand) {
  ASSERT_NE(host->StartHost(), nullptr);
  NetworkCommands* commands = NetworkCommands::LocalPlayer();
  ASSERT_NE(commands, nullptr);
  // The record ties the player's identity to the id "bot"; the server's damage step adds kills to
  // it.
  GameObject* recordObject = engine::Instantiate(recordTemplate, host->transform());
  auto* record = recordObject->GetComponent<ClientAvatar>();
  record->SetPlayerIdentity(commands->netIdentity());
  record->SetID("bot");
  ASSERT_TRUE(host->server()->Spawn(recordObject));

  // The slab is 1 m thick and centred at -0.5, so its top lies at height 0, where the units' feet
  // are.
  GameObject* floor = GameObject::Create("Floor");
  floor->transform()->SetPosition(Vector3(0.f, -0.5f, 0.f));
  floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(60.f, 1.f, 60.f));
  rigTemplate = FirstPersonRig::CreateTemplate();
  // Half the rig's height plus 0.08 places it just above the floor instead of inside it.
  GameObject* rig = engine::Instantiate(rigTemplate, Vector3(0.f, FirstPersonRig::kHeight * 0.5f + 0.08f, 0.f),
                                        engine::math::Identity());
  auto settings = weapontest::Definition("rifle");
  settings->ShootSettings.automaticFire = true;
  settings->ShootSettings.fireRate = 600.f;
  settings->ShopSettings.Damage = 25;
  // The twelve hits needed are twice what one magazine holds.
  settings->ShopSettings.MaxAmmoInMag = 6;
  settings->ShopSettings.maxUnit = 5;
  Equip(settings, false, FirstPersonRig::WeaponHolder(*rig));
  ASSERT_TRUE(weapon->AutoShootEnabled());

  std::vector<TestUnit*> units = {SpawnUnit(Vector3(0.f, 0.f, 12.f)), SpawnUnit(Vector3(10.f, 0.f, -4.f)),
                                  SpawnUnit(Vector3(-9.f, 0.f, 6.f))};
  auto alive = [&] {
    return static_cast<int>(std::count_if(units.begin(), units.end(), [](TestUnit* u) { return u->Alive(); }));
  };
  engine::ScriptedInput& keys = engine::Input::Scripted();
  int frames = 0;
  // At most 480 frames, so a bot that misses ends in the failed check below instead of an endless
  // loop.
  for (; frames < 16 * 30 && alive() > 0; ++frames) {
    TestUnit* target = nullptr;
    float best = 0.f;
    for (TestUnit* unit : units) {
      if (!unit->Alive()) continue;
      // From the start position the distances are 12, about 10.8 for (10, -4) and slightly more
      // for (-9, 6), so the second unit is shot first, then the third, then the first. The loop
      // condition guarantees at least one living unit, so target is set afterwards.
      float distance = glm::length(unit->transform()->position() - rig->transform()->position());
      if (target == nullptr || distance < best) {
        target = unit;
        best = distance;
      }
    }
    float error =
        weapontest::YawTo(rig->transform()->forward(), target->transform()->position() - rig->transform()->position());
    // The turn is proportional to the remaining angle and limited to the axis range: an error of
    // 90 gives 1, an error of 15 gives 0.25, so the aim slows down as it closes in.
    keys.SetAxis(engine::InputAxis::MouseX, std::clamp(error / 60.f, -1.f, 1.f));
    Frame();
  }
  // The scripted input keeps the last value it was given, so the axis is put back to rest.
  keys.SetAxis(engine::InputAxis::MouseX, 0.f);

  EXPECT_EQ(alive(), 0) << "after " << frames << " frames";
  for (TestUnit* unit : units) EXPECT_EQ(unit->GetComponent<AbstractHitPoints>()->HP.Health, 0);
  // Three units of 100 health at 25 a hit make exactly twelve; a hit on a dead unit would raise
  // the count.
  EXPECT_EQ(requests.size(), 12u) << "four hits of 25 each";
  EXPECT_EQ(record->KillingCount(), 3) << "the server's step credits the shooter";
  // The trigger key was never held, so the shots came from auto-shoot alone.
  EXPECT_FALSE(keys.IsKeyHeld(engine::KeyCode::Mouse0));
}

}  // namespace
