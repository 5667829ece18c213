/*
 * Checks that a trigger volume reports a player's arrival to the analytics once and then switches
 * itself off. The fixture places one trigger on an object named GateReached, and the tests move
 * kinematic bodies into it and compare the recorded events as text. The statistics are static
 * state, so they are reset before and after each test. A move shows no effect until a physics step
 * has run, which is why moves and steps go together.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/PlayerStatistics.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/AnalyticsFixture.h"
#include "units/Damageable.h"
#include "units/MoveEventTrigger.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Lines = std::vector<std::string>;

class MoveEventTriggerTest : public testsupport::AnalyticsTest {
 protected:
  MoveEventTriggerTest() {
    PlayerStatistics::ResetForTests();
    PlayerStatistics::LevelLoad("S", "A");
    GameObject* go = GameObject::Create("GateReached");
    // A cube of side 2 reaches 1 m from its centre, so a ball at 10 m starts outside and one at
    // 0.5 m is inside.
    go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(2.f));
    go->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
    trigger = go->AddComponent<MoveEventTrigger>();
    Step(0.02f);
    // Drops whatever the set-up recorded, so that Events() holds just what the test itself causes.
    first->Clear();
  }
  ~MoveEventTriggerTest() override { PlayerStatistics::ResetForTests(); }

  // A moving ball 10 m from the trigger; its damage receiver, when it has one, is on the ball or
  // on a parent of the ball.
  enum class Receiver { None, OnBody, OnParent };
  GameObject* Body(const std::string& name, Receiver receiver, Damageable::UnitSide side) {
    GameObject* root = GameObject::Create(name);
    root->SetActive(false);  // a receiver tells players apart when it is enabled
    root->transform()->SetPosition(Vector3(10.f, 0.f, 0.f));
    GameObject* ball = receiver == Receiver::OnParent ? GameObject::Create("ball", root->transform()) : root;
    ball->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
    // Kinematic, so the body stays where SetPosition puts it and gravity cannot pull it away.
    root->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    if (receiver != Receiver::None) root->AddComponent<Damageable>()->Side = side;
    root->SetActive(true);
    Step(0.02f);
    return root;
  }
  void MoveTo(GameObject* body, const Vector3& position) {
    body->transform()->SetPosition(position);
    Step(0.02f);
  }
  // Gives one line per parameter, so an event without parameters leaves no trace here. A value
  // that is not a string makes std::get throw.
  Lines Events() {
    Lines lines;
    for (const auto& event : first->events()) {
      for (const auto& [key, value] : event.parameters) {
        lines.push_back(event.name + " " + key + "=" + std::get<std::string>(value));
      }
    }
    return lines;
  }

  MoveEventTrigger* trigger = nullptr;
};

TEST_F(MoveEventTriggerTest, OnlyAPlayerIsReported) {
  struct Case {
    const char* name;
    Receiver receiver;
    Damageable::UnitSide side;
    bool reported;
  };
  const Case cases[] = {
      {"player", Receiver::OnBody, Damageable::UnitSide::Peoples, true},
      {"player's limb", Receiver::OnParent, Damageable::UnitSide::Peoples, true},
      {"zombie", Receiver::OnBody, Damageable::UnitSide::Zombies, false},
      {"marauder", Receiver::OnParent, Damageable::UnitSide::Marauders, false},
      {"crate", Receiver::None, Damageable::UnitSide::Peoples, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reported player leaves the trigger off; without this the later cases would see no event
    // whatever the body was.
    trigger->SetEnabled(true);
    first->Clear();
    GameObject* body = Body(c.name, c.receiver, c.side);

    MoveTo(body, Vector3(0.f));

    EXPECT_EQ(Events(), c.reported ? Lines{"Statistics.EventTriggerEnter S.A.Start=GateReached"} : Lines{});
    EXPECT_EQ(trigger->enabled(), !c.reported) << "a body that is not a player leaves the trigger on";
    engine::DestroyImmediate(body);
    Step(0.02f);
  }
}

TEST_F(MoveEventTriggerTest, OnlyThePlayersFirstEntryIsReported) {
  GameObject* player = Body("player", Receiver::OnBody, Damageable::UnitSide::Peoples);
  MoveTo(player, Vector3(0.f));
  MoveTo(player, Vector3(10.f, 0.f, 0.f));
  MoveTo(player, Vector3(0.f));

  GameObject* other = Body("other", Receiver::OnBody, Damageable::UnitSide::Peoples);
  MoveTo(other, Vector3(0.f));

  EXPECT_EQ(Events(), Lines{"Statistics.EventTriggerEnter S.A.Start=GateReached"});
}

TEST_F(MoveEventTriggerTest, TwoPlayersArrivingInOneStepMakeOneReport) {
  GameObject* one = Body("one", Receiver::OnBody, Damageable::UnitSide::Peoples);
  GameObject* two = Body("two", Receiver::OnBody, Damageable::UnitSide::Peoples);
  // Both positions are set before the single step. Using MoveTo would step between them and turn
  // this into two separate arrivals.
  one->transform()->SetPosition(Vector3(0.5f, 0.f, 0.f));
  two->transform()->SetPosition(Vector3(-0.5f, 0.f, 0.f));
  Step(0.02f);

  EXPECT_EQ(Events(), Lines{"Statistics.EventTriggerEnter S.A.Start=GateReached"});
}

}  // namespace
