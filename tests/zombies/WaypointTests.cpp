// The waypoints' registry: one live list per side, kept by the markers themselves.

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "zombies/Waypoint.h"

namespace {

using Side = Damageable::UnitSide;

class WaypointTest : public testsupport::EngineTest {
 protected:
  // The object is inactive while the component is added and its side set, so the marker is first
  // enabled with the right side; enabled earlier, it could join the list of its default side.
  static Waypoint* Make(Side side, bool active = true) {
    auto* go = engine::GameObject::Create("waypoint");
    go->SetActive(false);
    auto* waypoint = go->AddComponent<Waypoint>();
    waypoint->Side = side;
    go->SetActive(active);
    return waypoint;
  }
  static bool Holds(Side side, const Waypoint* w) {
    const auto& list = Waypoint::GetAll(side);
    return std::find(list.begin(), list.end(), w) != list.end();
  }
};

TEST_F(WaypointTest, TheListOfASideIsLiveAndFillsAsMarkersAreEnabled) {
  // Held by reference and not copied: the later expectations read this same list after markers
  // have joined and left.
  const std::vector<Waypoint*>& peoples = Waypoint::GetAll(Side::Peoples);
  EXPECT_TRUE(peoples.empty());
  Waypoint* a = Make(Side::Peoples);
  Waypoint* b = Make(Side::Peoples);
  Waypoint* zombies = Make(Side::Zombies);
  EXPECT_EQ(peoples, (std::vector<Waypoint*>{a, b}));  // the list held from before
  EXPECT_TRUE(Holds(Side::Zombies, zombies));
  EXPECT_FALSE(Holds(Side::Marauders, zombies));

  // Switching off the component alone, with its object still active, has to be enough to leave the
  // list.
  a->SetEnabled(false);
  EXPECT_EQ(peoples, (std::vector<Waypoint*>{b}));
  engine::DestroyImmediate(b->gameObject());
  EXPECT_TRUE(peoples.empty());
  engine::DestroyImmediate(zombies->gameObject());
  EXPECT_TRUE(Waypoint::GetAll(Side::Zombies).empty());
}

TEST_F(WaypointTest, AMarkerLeavesTheListItJoinedEvenAfterItsSideChanged) {
  Waypoint* w = Make(Side::Marauders);
  // The side changes while the marker is still listed under Marauders. Leaving must go by the side
  // it joined with, or a stale pointer would stay in that list; enabling it again goes by the new
  // side.
  w->Side = Side::Zombies;
  w->gameObject()->SetActive(false);
  EXPECT_FALSE(Holds(Side::Marauders, w));
  EXPECT_FALSE(Holds(Side::Zombies, w));
  w->gameObject()->SetActive(true);
  EXPECT_TRUE(Holds(Side::Zombies, w));
  engine::DestroyImmediate(w->gameObject());
}

TEST_F(WaypointTest, AnUnknownSideIsRefusedWithALine) {
  Waypoint* w = Make(static_cast<Side>(7));
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no such side 7"));
  // Asking for the refused side still has to give a list that can be read, an empty one.
  EXPECT_TRUE(Waypoint::GetAll(static_cast<Side>(7)).empty());
  engine::DestroyImmediate(w->gameObject());
}

}  // namespace
