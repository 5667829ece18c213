/*
 * Builds the scene for tests that follow an item from the server to a client's copy of it. The
 * constructor prepares the templates and lenient rules, and Connect then starts both peers and
 * waits for the player's avatar. The spawn helpers act on the server and need Connect to have run;
 * CopyOf and Sync give the client time to catch up. Both peers share one process, and with it the
 * static item lists and the HUD state.
 */
#pragma once
// A server and one client over the loopback network with the templates portable items need:
// players with an avatar (and a third-person body where others see them), items with an icon,
// a ground marker and two icon pictures, networked test units and match records.

#include <climits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "hud/PlayerIndicatorsController.h"
#include "match/ClientAvatar.h"
#include "match/PortableItem.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteRenderer.h"
#include "player/RemotePersonConroller.h"
#include "rules/Arrangement.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/match/MatchState.h"
#include "tests/support/units/TestUnitKind.h"

namespace matchtest {

class ItemNetTest : public testsupport::EngineTest {
 public:
  ItemNetTest() {
    engine::Debug::SetConsoleOutput(false);
    bodyTemplate = engine::GameObject::CreateTemplate("Body");
    playerTemplate = engine::GameObject::CreateTemplate("Player");
    playerTemplate->AddComponent<engine::NetworkIdentity>();
    playerTemplate->AddComponent<RemotePersonConroller>()->ViewPrefab = bodyTemplate;

    itemTemplate = engine::GameObject::CreateTemplate("Item");
    itemTemplate->AddComponent<engine::NetworkIdentity>();
    auto* item = itemTemplate->AddComponent<PortableItem>();
    item->UnitIcon = engine::GameObject::Create("Icon", itemTemplate->transform())->transform();
    item->GroundObject = engine::GameObject::Create("Ground", itemTemplate->transform());
    // The marker starts hidden, so a test that finds it active knows that the item switched it on.
    item->GroundObject->SetActive(false);
    // The pictures are children of the icon, so they move and hide together with it, and they
    // enter the list in this order.
    for (const char* name : {"Picture A", "Picture B"}) {
      item->Icons.emplace_back(
          engine::GameObject::Create(name, item->UnitIcon.get())->AddComponent<engine::SpriteRenderer>());
    }
    // The keys are the mode names that MakeArrangement accepts, which is how an item's mode leads
    // to its picture. "Samples" is also the default of SpawnItem.
    item->SpriteIcons = {{"Samples", samplesSprite}, {"Supplies", suppliesSprite}};

    unitTemplate = engine::GameObject::CreateTemplate("Unit");
    unitTemplate->AddComponent<engine::NetworkIdentity>();
    unitTemplate->AddComponent<unittest::TestUnit>()->active = true;
    recordTemplate = engine::GameObject::CreateTemplate("Record");
    recordTemplate->AddComponent<engine::NetworkIdentity>();
    recordTemplate->AddComponent<ClientAvatar>();

    // The largest int amounts to no limit on carried items; a test that needs a limit calls
    // SetRules again.
    SetRules(INT_MAX);
  }
  ~ItemNetTest() override {
    // The extra template stays null unless a test sets it, hence the check. Once set, it is
    // destroyed here along with the others, so the test must not destroy it itself.
    for (auto* t : {bodyTemplate, playerTemplate, itemTemplate, unitTemplate, recordTemplate, extraTemplate}) {
      if (t != nullptr) engine::DestroyImmediate(t);
    }
  }

  // Puts a fresh configuration in place of the current one instead of changing it. An option left
  // out of a later call falls back to its default: SetRules(1) also turns automatic taking and
  // throwing off again.
  static void SetRules(int maxTakenItems, bool autoTake = false, bool canThrow = false) {
    auto rules = std::make_shared<Arrangement::GameRulesConfig>();
    rules->MaxTakenItems = maxTakenItems;
    rules->AutoTakeItems = autoTake;
    rules->PlayerCanThrowItem = canThrow;
    PlayerIndicatorsController::Instance()->GameRules.SetValue(rules);
  }

  // Creates a peer without starting it. The spawn list is copied from the template fields at this
  // moment, and both peers need the same one, since the client builds its copies from its own
  // list.
  engine::NetworkManager* MakePeer(const std::string& name) {
    auto* root = engine::GameObject::Create(name);
    auto* manager = root->AddComponent<engine::NetworkManager>();
    manager->worldRoot = root->transform();
    manager->playerTemplate = playerTemplate;
    manager->spawnTemplates = {itemTemplate, unitTemplate, recordTemplate};
    if (extraTemplate != nullptr) manager->spawnTemplates.emplace_back(extraTemplate);
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [net = network] { return net->CreateTransport(); };
    return manager;
  }

  // The server, and one client whose avatar both peers hold.
  void Connect() {
    // The server has to be running before the client is set up, because its port is known only
    // then. A failed assertion leaves just this method, so a test that goes on regardless may find
    // null peers.
    server = MakePeer("server");
    ASSERT_TRUE(server->StartServer());
    client = MakePeer("client");
    client->networkPort = server->server()->port();
    ASSERT_NE(client->StartClient(), nullptr);
    ASSERT_TRUE(StepUntil([&] { return ClientAvatarCopy() != nullptr && ServerAvatar() != nullptr; }, 60));
  }

  // Returns the first avatar found, which is unambiguous as long as one client is connected.
  // Connect polls it until it is no longer null.
  RemotePersonConroller* ServerAvatar() const {
    for (engine::NetworkIdentity* identity : server->server()->objects()->All()) {
      if (auto* avatar = identity->GetComponent<RemotePersonConroller>()) return avatar;
    }
    return nullptr;
  }
  // Dereferences the avatar without a check, so it may be called only after Connect has succeeded.
  engine::NetworkIdentity* ServerPlayer() const { return ServerAvatar()->netIdentity(); }
  RemotePersonConroller* ClientAvatarCopy() const {
    // Connect polls this while the connection is still being set up, so a missing client is
    // answered with null.
    if (client == nullptr || client->client() == nullptr) return nullptr;
    for (engine::NetworkIdentity* identity : client->client()->objects()->All()) {
      if (identity->isLocalPlayer()) return identity->GetComponent<RemotePersonConroller>();
    }
    return nullptr;
  }

  // The client's copy of a server object, once it has arrived.
  template <class T>
  T* CopyOf(const engine::NetworkBehaviour* original) {
    // The lookup is repeated on each step, since the object may arrive some frames after its
    // spawn. If it does not come in time, a failure is recorded and null is returned, so callers
    // should check the result before using it.
    T* copy = nullptr;
    EXPECT_TRUE(StepUntil(
        [&] {
          engine::NetworkIdentity* identity = client->client()->FindLocalObject(original->netIdentity()->netId());
          copy = identity != nullptr ? identity->GetComponent<T>() : nullptr;
          return copy != nullptr;
        },
        30));
    return copy;
  }

  Arrangement* MakeArrangement(const std::string& mode) {
    auto* arrangement = engine::GameObject::Create("Arrangement " + mode)->AddComponent<Arrangement>();
    arrangement->GameMode = mode;
    return arrangement;
  }
  // A new item spawned on the server.
  PortableItem* SpawnItem(const std::string& mode = "Samples") {
    PortableItem* item = PortableItem::Create(MakeArrangement(mode));
    EXPECT_NE(item, nullptr);
    // Creation may already have put the item on the network, in which case a second spawn has to
    // be avoided.
    if (item != nullptr && !item->IsSpawned()) {
      EXPECT_TRUE(server->server()->Spawn(item->gameObject()));
    }
    return item;
  }
  unittest::TestUnit* SpawnUnit(engine::Vector3 at) {
    engine::GameObject* made = engine::Instantiate(unitTemplate, at, engine::math::Identity());
    EXPECT_TRUE(server->server()->Spawn(made));
    return made->GetComponent<unittest::TestUnit>();
  }
  // A few frames: the server sends, the client applies, both late-update.
  void Sync() { StepFrames(4); }

  static bool Carries(const RemotePersonConroller* avatar, const PortableItem* item) {
    // Compares identity, not content, so avatar and item must come from the same peer: the
    // server's avatar does not carry the client's copy.
    for (const auto& entry : avatar->TakenItems) {
      if (entry.get() == item) return true;
    }
    return false;
  }
  static bool OnGround(const PortableItem* item) {
    // The list covers both peers, so the answer concerns exactly the copy passed in.
    for (const PortableItem* ground : PortableItem::AllGroundItems()) {
      if (ground == item) return true;
    }
    return false;
  }
  static int HudCount() { return PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Value(); }

  // Both peers get their transports from this one network, which is what lets the client reach the
  // server's port.
  std::shared_ptr<engine::LoopbackNetwork> network = engine::LoopbackNetwork::Create();
  std::shared_ptr<engine::Sprite> samplesSprite = std::make_shared<engine::Sprite>();
  std::shared_ptr<engine::Sprite> suppliesSprite = std::make_shared<engine::Sprite>();
  engine::GameObject* bodyTemplate = nullptr;
  engine::GameObject* playerTemplate = nullptr;
  engine::GameObject* itemTemplate = nullptr;
  engine::GameObject* unitTemplate = nullptr;
  engine::GameObject* recordTemplate = nullptr;
  engine::GameObject* extraTemplate = nullptr;  // a test's own networked template, set before Connect
  engine::NetworkManager* server = nullptr;
  engine::NetworkManager* client = nullptr;
  testsupport::MatchState _matchState;
};

}  // namespace matchtest
