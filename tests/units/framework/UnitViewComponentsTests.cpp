#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/LookAtCamera.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitBloodColorSetter.h"
#include "units/framework/UnitVisibility.h"

namespace {

// The view parts take the peer's role from the units' shared flags when their object is not
// spawned; each test sets them and puts them back.
class UnitViewTest : public testsupport::EngineTest {
 protected:
  ~UnitViewTest() override {
    UniUnit::Unit::isServerMode = _server;
    UniUnit::Unit::isClientMode = _client;
  }
  static void SetRole(bool server, bool client) {
    UniUnit::Unit::isServerMode = server;
    UniUnit::Unit::isClientMode = client;
  }

 private:
  bool _server = UniUnit::Unit::isServerMode;
  bool _client = UniUnit::Unit::isClientMode;
};

// A unit's look: a body mesh, one switched off in the template, a hidden child with a mesh, a blood
// effect, an effect on the unit's object itself, and the visibility component on a child.
struct Look {
  engine::GameObject* unit = nullptr;
  engine::MeshRenderer* body = nullptr;
  engine::MeshRenderer* spare = nullptr;   // off in the template
  engine::MeshRenderer* hidden = nullptr;  // on an inactive child
  engine::GameObject* blood = nullptr;     // a particle effect
  engine::ParticleSystem* aura = nullptr;  // on the unit's object
  engine::ParticleSystemRenderer* auraRenderer = nullptr;
  UniUnit::UnitVisibility* visibility = nullptr;

  Look() {
    unit = engine::GameObject::Create("Unit");
    aura = unit->AddComponent<engine::ParticleSystem>();
    auraRenderer = unit->AddComponent<engine::ParticleSystemRenderer>();
    body = engine::GameObject::Create("Body", unit->transform())->AddComponent<engine::MeshRenderer>();
    spare = engine::GameObject::Create("Spare", unit->transform())->AddComponent<engine::MeshRenderer>();
    spare->SetEnabled(false);
    engine::GameObject* hiddenObject = engine::GameObject::Create("Hidden", unit->transform());
    hidden = hiddenObject->AddComponent<engine::MeshRenderer>();
    hiddenObject->SetActive(false);
    blood = engine::GameObject::Create("Blood", body->transform());
    blood->AddComponent<engine::ParticleSystem>();
    visibility = engine::GameObject::Create("View", unit->transform())->AddComponent<UniUnit::UnitVisibility>();
  }
};

TEST_F(UnitViewTest, RenderersAreHiddenOnlyOnADedicatedServer) {
  struct Case {
    const char* name;
    bool server;
    bool client;
    bool hides;
  };
  const Case cases[] = {
      {"Client", false, true, false},
      {"Host", true, true, false},
      {"DedicatedServer", true, false, true},
      {"NoRoleYet", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRole(c.server, c.client);
    Look look;
    Step();  // the component takes the role when it starts

    EXPECT_EQ(look.body->enabled(), !c.hides);
    EXPECT_EQ(look.auraRenderer->enabled(), !c.hides);
    EXPECT_EQ(look.blood->activeSelf(), !c.hides);
    // A client changes nothing: the renderer the template switched off stays off.
    EXPECT_FALSE(look.spare->enabled());
    // Renderers of inactive children are left as they are.
    EXPECT_TRUE(look.hidden->enabled());
    // The unit's own object stays on: switching it off would stop the unit itself.
    EXPECT_TRUE(look.unit->activeSelf());
    EXPECT_TRUE(look.visibility->isActiveAndEnabled());
    engine::DestroyImmediate(look.unit);
  }
}

TEST_F(UnitViewTest, TheRoleIsTakenOnceAndAChangeGoesThroughApplyRole) {
  SetRole(true, false);
  Look look;
  Step();
  ASSERT_FALSE(look.body->enabled());

  // No frame asks again.
  SetRole(false, true);
  StepFrames(3);
  EXPECT_FALSE(look.body->enabled());

  // The server stopped: everything is shown again, the effects' objects included.
  look.visibility->ApplyRole(false, false);
  EXPECT_TRUE(look.body->enabled());
  EXPECT_TRUE(look.spare->enabled());
  EXPECT_TRUE(look.blood->activeSelf());
  // The same role again changes nothing.
  look.body->SetEnabled(false);
  look.visibility->ApplyRole(false, true);
  EXPECT_FALSE(look.body->enabled());
}

TEST_F(UnitViewTest, WithoutAParentTheComponentWorksOnItsOwnObject) {
  SetRole(true, false);
  engine::GameObject* effect = engine::GameObject::Create("Effect");
  auto* renderer = effect->AddComponent<engine::MeshRenderer>();
  engine::GameObject* sparks = engine::GameObject::Create("Sparks", effect->transform());
  sparks->AddComponent<engine::ParticleSystem>();
  effect->AddComponent<UniUnit::UnitVisibility>();
  Step();
  EXPECT_FALSE(renderer->enabled());
  EXPECT_FALSE(sparks->activeSelf());
  EXPECT_TRUE(effect->activeSelf());
}

// A dedicated server, a client of it and a host, on the loopback network, each with its copy of one
// spawned unit. In one process the shared flags cannot tell the peers apart: each copy goes by its
// own network role.
TEST_F(UnitViewTest, OnTheNetworkEachCopyTakesItsOwnPeersRole) {
  engine::Debug::SetConsoleOutput(false);
  SetRole(false, false);
  auto network = engine::LoopbackNetwork::Create();
  engine::GameObject* walker = engine::GameObject::CreateTemplate("Walker");
  walker->AddComponent<engine::NetworkIdentity>();
  engine::GameObject::Create("Body", walker->transform())->AddComponent<engine::MeshRenderer>();
  engine::GameObject::Create("View", walker->transform())->AddComponent<UniUnit::UnitVisibility>();
  engine::GameObject::Create("Bar", walker->transform())->AddComponent<UniUnit::LookAtCamera>();

  auto peer = [&](const char* name) {
    auto* manager = engine::GameObject::Create(name)->AddComponent<engine::NetworkManager>();
    manager->worldRoot = manager->transform();
    manager->spawnTemplates = {walker};
    manager->networkPort = 0;
    manager->sendInterval = 0.f;
    manager->transportFactory = [network] { return network->CreateTransport(); };
    return manager;
  };
  engine::NetworkManager* server = peer("server");
  ASSERT_TRUE(server->StartServer());
  engine::NetworkManager* client = peer("client");
  client->networkPort = server->server()->port();
  ASSERT_NE(client->StartClient(), nullptr);
  ASSERT_TRUE(StepUntil([&] { return client->client()->isConnected(); }, 20));
  engine::NetworkManager* host = peer("host");
  ASSERT_NE(host->StartHost(), nullptr);

  for (engine::NetworkManager* spawner : {server, host}) {
    engine::GameObject* unit = engine::Instantiate(walker, spawner->transform());
    ASSERT_TRUE(spawner->server()->Spawn(unit));
  }
  auto copyOn = [](engine::NetworkManager* manager) {
    return manager->GetComponentInChildren<UniUnit::UnitVisibility>();
  };
  ASSERT_TRUE(StepUntil([&] { return copyOn(client) != nullptr; }, 20));
  StepFrames(2);

  struct Case {
    const char* name;
    engine::NetworkManager* peer;
    bool shown;
  };
  for (const Case& c :
       {Case{"DedicatedServer", server, false}, Case{"Client", client, true}, Case{"Host", host, true}}) {
    SCOPED_TRACE(c.name);
    UniUnit::UnitVisibility* copy = copyOn(c.peer);
    ASSERT_NE(copy, nullptr);
    engine::GameObject* unit = copy->transform()->parent()->gameObject();
    EXPECT_EQ(unit->GetComponentInChildren<engine::MeshRenderer>()->enabled(), c.shown);
    EXPECT_EQ(unit->GetComponentInChildren<UniUnit::LookAtCamera>()->enabled(), c.shown);
  }

  client->StopClient();
  server->StopServer();
  host->StopHost();
  engine::DestroyImmediate(walker);
}

TEST_F(UnitViewTest, TheBarTurnsTowardTheCameraAboutTheVerticalOnlyAndFindsALateCamera) {
  SetRole(false, true);
  engine::GameObject* bar = engine::GameObject::Create("Bar");
  bar->transform()->SetPosition({0.f, 1.f, 0.f});
  auto* look = bar->AddComponent<UniUnit::LookAtCamera>();
  Step(0.1f);  // the first lookup finds no camera
  ASSERT_EQ(look->cameraTransform(), nullptr);

  engine::GameObject* cameraObject = engine::GameObject::Create("Camera");
  cameraObject->SetTag("MainCamera");
  cameraObject->transform()->SetPosition({10.f, 6.f, 0.f});  // high up, along +x
  cameraObject->AddComponent<engine::Camera>();

  // Found within half a second, and not before the period runs out.
  EXPECT_TRUE(StepUntil([&] { return look->cameraTransform() != nullptr; }, 10, 0.1f));
  const int frames = static_cast<int>(std::lround(engine::Time::time() / 0.1f));
  EXPECT_GE(frames, 6);
  EXPECT_LE(frames, 7);

  const engine::Vector3 angles = bar->transform()->eulerAngles();
  EXPECT_NEAR(angles.x, 0.f, 1e-3f);
  EXPECT_NEAR(angles.z, 0.f, 1e-3f);
  EXPECT_NEAR(angles.y, 90.f, 1e-2f);

  // The camera moves behind: the bar follows every frame.
  cameraObject->transform()->SetPosition({0.f, 6.f, -10.f});
  Step(0.1f);
  EXPECT_NEAR(bar->transform()->eulerAngles().y, 180.f, 1e-2f);

  // Straight above there is no heading to take: the bar keeps its last one.
  cameraObject->transform()->SetPosition({0.f, 20.f, 0.f});
  Step(0.1f);
  EXPECT_NEAR(bar->transform()->eulerAngles().y, 180.f, 1e-2f);
  EXPECT_NEAR(bar->transform()->eulerAngles().x, 0.f, 1e-3f);

  // A camera that goes away is let go at the next lookup; the bar keeps its last turn.
  engine::DestroyImmediate(cameraObject);
  StepFrames(6, 0.1f);
  EXPECT_EQ(look->cameraTransform(), nullptr);
  EXPECT_NEAR(bar->transform()->eulerAngles().y, 180.f, 1e-2f);
}

TEST_F(UnitViewTest, ADedicatedServerSwitchesTheCameraFacingOffAtStart) {
  SetRole(true, false);
  auto* look = engine::GameObject::Create("Bar")->AddComponent<UniUnit::LookAtCamera>();
  engine::GameObject* cameraObject = engine::GameObject::Create("Camera");
  cameraObject->SetTag("MainCamera");
  cameraObject->AddComponent<engine::Camera>();
  Step();
  EXPECT_FALSE(look->enabled());
  EXPECT_EQ(look->cameraTransform(), nullptr);
}

TEST_F(UnitViewTest, BloodTakesTheUnitsColourOnItsOwnMaterial) {
  auto shared = std::make_shared<engine::Material>("Particles/Blood", "Blood");
  engine::GameObject* effect = engine::GameObject::Create("BloodHit");
  auto* system = effect->AddComponent<engine::ParticleSystem>();
  auto* renderer = effect->AddComponent<engine::ParticleSystemRenderer>();
  renderer->SetSharedMaterial(shared);
  auto* setter = effect->AddComponent<UniUnit::UnitBloodColorSetter>();
  setter->particle = system;

  const engine::Color green{0.1f, 0.8f, 0.2f, 1.f};
  setter->SetColor(green);
  ASSERT_NE(renderer->sharedMaterial(), nullptr);
  EXPECT_EQ(renderer->sharedMaterial()->GetColor("_EmisColor"), green);
  // Other effects drawn with the same material keep their colour.
  EXPECT_FALSE(shared->HasProperty("_EmisColor"));

  // An effect whose particle system is not set tints nothing and says so.
  auto* loose = engine::GameObject::Create("Loose")->AddComponent<UniUnit::UnitBloodColorSetter>();
  loose->SetColor(green);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "UnitBloodColorSetter: no particle system"));
}

}  // namespace
