// The animation and sound parts inside a whole unit's assembly, on a dedicated server and a client.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkIdentity.h"
#include "tests/units/framework/UnitAssemblyFixture.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitAnimationsPack.h"
#include "units/framework/UnitSound.h"
#include "units/framework/UnitSoundController.h"
#include "units/framework/UnitSoundPack.h"

namespace {

using unitframeworktest::ComponentUnitTest;
using unitframeworktest::CountingUnit;

// The template's scripts root gets the main animator and a footsteps sound; the unit data the
// humanoid controller, the pack "idle_a" and the sound pack "steps" that the fixture's document names.
class UnitPresentationAssemblyTest : public ComponentUnitTest {
 protected:
  // The controller's one clip, "idle", is a placeholder. The pack "idle_a" replaces it, and the
  // first test tells the two apart by the clip's name.
  std::shared_ptr<engine::AnimatorController> humanoid = engine::AnimatorController::FromJson(
      R"({"clips": [{"name": "idle", "length": 1, "loop": true}],
          "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "idle"}]}]})",
      "humanoid_rig");
  UniUnit::UnitAnimationsPack idlePack{"idle_a"};
  UniUnit::UnitAnimationsPackList animationList;
  engine::AudioClip step{"step", 0.2f};
  UniUnit::UnitSoundPack steps{"steps"};
  UniUnit::UnitSoundPackList soundList;

  // The lists and the unit data take plain addresses of the fixture's members, so these must
  // outlive every use by a unit. The packs are declared before the lists that point at them and
  // are therefore destroyed after them.
  UnitPresentationAssemblyTest() {
    // The key "idle" has to match a clip name in the controller's JSON. The new clip bears the
    // name "idle_a", which is what a lookup of "idle" must return once the pack is applied.
    idlePack.animations = {{"idle", std::make_shared<engine::AnimationClip>("idle_a", 2.f, true)}};
    animationList.humanoidAnimatorController = humanoid.get();
    animationList.packsHumanoid.emplace_back(&idlePack);
    steps.sounds.emplace_back(&step);
    soundList.packs.emplace_back(&steps);
    commonData->unitAnimationsPackList = &animationList;
    commonData->unitSoundPackList = &soundList;

    // The parts are added to the template itself, so this has to happen before a test spawns a
    // unit from it.
    engine::GameObject* scripts = unitTemplate->GetComponent<CountingUnit>()->scriptRoot.get();
    // The reference points at the template's own animator. The first test checks that in a clone
    // it leads to the clone's animator instead.
    scripts->GetComponent<UniUnit::UnitAnimationController>()->mainAnimator = scripts->AddComponent<engine::Animator>();
    engine::GameObject* footsteps = engine::GameObject::Create("Footsteps", scripts->transform());
    // With play-on-awake off the source does not start by itself, so a source that plays was
    // started by the sound part.
    footsteps->AddComponent<engine::AudioSource>()->SetPlayOnAwake(false);
    footsteps->AddComponent<UniUnit::UnitSound>()->soundType = "FOOTSTEPS";
  }
};

// Spawns one unit on the server, lets it reach the client, assembles both copies and compares
// them. Animation must work alike on both, while the server's unit must have no sound controller
// at all.
TEST_F(UnitPresentationAssemblyTest, EveryPeerAnimatesItsCopyAndOnlyTheClientHearsIt) {
  engine::Debug::SetConsoleOutput(false);
  [[maybe_unused]] unitframeworktest::Peer server = StartServer();
  unitframeworktest::Peer client = StartClient(server, "client");
  CountingUnit* onServer = Spawn();
  ASSERT_NE(onServer, nullptr);
  // The client's copy arrives over the network, so some frames must pass before it can be looked
  // up.
  StepFrames(3);
  auto* onClient = client.Copy<CountingUnit>(*onServer->gameObject());
  ASSERT_NE(onClient, nullptr);
  ASSERT_TRUE(AssembleAll({onServer, onClient}));

  for (CountingUnit* unit : {onServer, onClient}) {
    SCOPED_TRACE(unit == onServer ? "server" : "client");
    UniUnit::UnitAnimationController* animation = unit->animationController();
    ASSERT_NE(animation, nullptr);
    // The clone's controller drives the clone's own animator, with the pack's clip.
    ASSERT_NE(animation->mainAnimator.get(), nullptr);
    EXPECT_EQ(animation->mainAnimator->gameObject(), unit->scriptRoot.get());
    // The animator must run the override controller built for this unit, not the shared humanoid
    // controller, or the pack's clips would have no effect.
    EXPECT_EQ(animation->mainAnimator->runtimeAnimatorController(), animation->overrideController());
    ASSERT_NE(animation->overrideController(), nullptr);
    EXPECT_EQ(animation->overrideController()->Get("idle")->name(), "idle_a");
    EXPECT_FALSE(animation->mayFall());
  }
  EXPECT_EQ(onServer->unitSoundController(), nullptr);
  UniUnit::UnitSoundController* sounds = onClient->unitSoundController();
  ASSERT_NE(sounds, nullptr);
  ASSERT_EQ(sounds->GetAllSounds().size(), 1u);
  // Comparing addresses proves that the pack's name was resolved through the fixture's list to
  // this very object.
  EXPECT_EQ(sounds->GetAllSounds()[0]->unitSoundPack.get(), &steps);
  EXPECT_FLOAT_EQ(sounds->GetAllSounds()[0]->culldownTimeMax(), 0.6f);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// A bare networked object with a sound part, spawned by a dedicated server and by a host, set up
// on each peer as an activation does. In one process the shared role flags cannot tell the peers
// apart: each copy goes by its own network role.
TEST_F(UnitPresentationAssemblyTest, OnTheNetworkOnlyTheDedicatedServersCopyIsSilent) {
  engine::Debug::SetConsoleOutput(false);
  // Both flags are on because server and client peers share this process. They are static, so they
  // are cleared at the end for the tests that follow.
  UniUnit::Unit::isServerMode = true;
  UniUnit::Unit::isClientMode = true;
  engine::GameObject* walker = engine::GameObject::CreateTemplate("Breather");
  walker->AddComponent<engine::NetworkIdentity>();
  engine::GameObject* root = engine::GameObject::Create("Scripts", walker->transform());
  root->AddComponent<UniUnit::UnitSoundController>();
  engine::GameObject* breath = engine::GameObject::Create("Breath", root->transform());
  breath->AddComponent<engine::AudioSource>()->SetPlayOnAwake(false);
  breath->AddComponent<UniUnit::UnitSound>()->soundType = "BREATH";
  templates.push_back(walker);
  // The suffix gives the sound part a document of its own, apart from the one under the plain unit
  // name.
  nlohmann::json document = unitframeworktest::UnitDocument(unitName + "_breath");
  // Both cooldown bounds are zero, so a copy that may play has no reason to stay quiet through the
  // frames watched below.
  document["sound"] = {{"BREATH", {{"pack_name", "steps"}, {"cd_min", 0}, {"cd_max", 0}}}};
  ASSERT_TRUE(UniUnit::ConfigLoader::LoadUnitConfig(document.dump()));

  unitframeworktest::Peer server = StartServer();
  unitframeworktest::Peer client = StartClient(server, "client");
  unitframeworktest::Peer host = StartHost();
  // Only the server and the host spawn. Each instance is parented to its spawner's manager, which
  // keeps the copies of the peers in separate hierarchies.
  for (const unitframeworktest::Peer* spawner : {&server, &host}) {
    ASSERT_TRUE(spawner->manager->server()->Spawn(engine::Instantiate(walker, spawner->manager->transform())));
  }
  // Searches beneath the peer's own manager, so it cannot pick up another peer's copy. It gives
  // null until the copy has arrived, which the wait below relies on.
  auto copyOn = [](const unitframeworktest::Peer& peer) {
    return peer.manager->GetComponentInChildren<UniUnit::UnitSoundController>();
  };
  ASSERT_TRUE(StepUntil([&] { return copyOn(client) != nullptr; }, 20));
  StepFrames(2);

  // One peer and whether its copy should be heard. The same flag is expected of the playing
  // source, the enabled sound part and the initialised controller.
  struct Case {
    const char* name;
    const unitframeworktest::Peer* peer;
    bool plays;
  };
  for (const Case& c :
       {Case{"DedicatedServer", &server, false}, Case{"Client", &client, true}, Case{"Host", &host, true}}) {
    SCOPED_TRACE(c.name);
    UniUnit::UnitSoundController* sounds = copyOn(*c.peer);
    sounds->Init(unitName + "_breath", &soundList, nullptr);
    auto* sound = c.peer->manager->GetComponentInChildren<UniUnit::UnitSound>(true);
    bool played = false;
    // Stops at the first frame that plays. A silent copy has to stay silent for all 90 frames, so
    // a late start would still be caught.
    for (int frame = 0; frame < 90 && !played; ++frame) {
      Step();
      played = sound->audioSource()->isPlaying();
    }
    EXPECT_EQ(played, c.plays);
    EXPECT_EQ(sound->enabled(), c.plays);
    // On the dedicated server Init must decline: the controller stays uninitialised and its sound
    // part ends up disabled.
    EXPECT_EQ(sounds->initialized(), c.plays);
  }
  client.manager->StopClient();
  server.manager->StopServer();
  host.manager->StopHost();
  UniUnit::Unit::isServerMode = false;
  UniUnit::Unit::isClientMode = false;
}

}  // namespace
