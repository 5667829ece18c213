// The wave test panel: the slider's enemy count, the first wave it cuts down, the director each
// button starts, and the restart that stops the network and loads the game scene alone.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "match/TestGameSceneManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/net/LoopbackTransport.h"
#include "platform/net/NetworkManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace {

using Wave = AtackWavesManager::AtackWave;

// Entries are numbered from 0, so the first 20 of Records("Walker", 30) equal Records("Walker",
// 20). The expected lists after a cut rely on this.
std::vector<std::string> Records(const std::string& prefix, int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) records.push_back(prefix + std::to_string(i));
  return records;
}

// The limit of 15 matches none of the limits the click cases expect, so a limit that a click
// failed to set cannot pass unnoticed.
Wave MakeWave(std::vector<std::string> zombies, std::vector<std::string> infinite = {}) {
  Wave wave;
  wave.Zombies = std::move(zombies);
  wave.InfiniteZombies = std::move(infinite);
  wave.MaxZombieCount = 15;
  return wave;
}

class TestPanelTest : public testsupport::EngineTest {
 protected:
  // Wires a whole panel but runs no frame. A test can still change the references or the waves
  // before its first Step, as the one with a missing director does.
  TestPanelTest() {
    engine::Debug::SetConsoleOutput(false);
    auto* root = engine::GameObject::Create("panel");
    panel = root->AddComponent<TestGameSceneManager>();
    panel->Restart = Control<engine::Button>("restart", root);
    panel->Count = Control<engine::Text>("count", root);
    slider = Control<engine::Slider>("slider", root);
    // At ten enemies per step this range ends at a count of 100.
    slider->SetMaxValue(10.f);
    panel->Slider = slider;
    // Pointers to the panel's numbered fields let one loop fill them. Both arrays must keep the
    // same order, because button i is expected to start director i.
    std::array<engine::Ref<engine::Button>*, 5> tests = {&panel->Test1, &panel->Test2, &panel->Test3, &panel->Test4,
                                                         &panel->Test5};
    std::array<engine::Ref<AtackWavesManager>*, 5> slots = {&panel->AtackWavesManager1, &panel->AtackWavesManager2,
                                                            &panel->AtackWavesManager3, &panel->AtackWavesManager4,
                                                            &panel->AtackWavesManager5};
    for (std::size_t i = 0; i < tests.size(); ++i) {
      buttons[i] = Control<engine::Button>("test" + std::to_string(i + 1), root);
      *tests[i] = buttons[i];
      managers[i] = engine::GameObject::Create("director" + std::to_string(i + 1))->AddComponent<AtackWavesManager>();
      // The first list is longer than the counts most tests choose, so a cut is visible. The
      // second wave is there to show that later waves are left alone.
      managers[i]->Waves = {MakeWave(Records("Walker", 30)), MakeWave(Records("Runner", 40))};
      *slots[i] = managers[i];
    }
  }

  template <class T>
  T* Control(const std::string& name, engine::GameObject* parent) {
    // The control hangs under the panel's transform, so it goes when the panel is destroyed.
    return engine::GameObject::Create(name, parent->transform())->AddComponent<T>();
  }
  // Reads the control's own switch, not that of its parents.
  static bool Shown(engine::Component* control) { return control->gameObject()->activeSelf(); }
  // Restart is left out because it is shown in the opposite state, when these controls are hidden.
  bool PanelShown() const {
    bool shown = Shown(slider) && Shown(panel->Count.get());
    for (engine::Button* button : buttons) shown = shown && Shown(button);
    return shown;
  }

  TestGameSceneManager* panel = nullptr;
  engine::Slider* slider = nullptr;
  std::array<engine::Button*, 5> buttons{};
  std::array<AtackWavesManager*, 5> managers{};
};

// The slider is set before the first frame, so the panel has to pick up a value it did not see
// change: 2.7 has two whole steps and shows 20.
TEST_F(TestPanelTest, TheCountShowsTenEnemiesPerWholeStepOfTheSlider) {
  slider->SetValue(2.7f);
  Step();
  EXPECT_EQ(panel->Count->text, "20");
  EXPECT_FALSE(Shown(panel->Restart.get()));
  EXPECT_TRUE(PanelShown());

  struct Case {
    float value;
    const char* shown;
  };
  // No frame runs between these values, so the text must change within SetValue itself. The
  // fraction is dropped, not rounded: 0.99 shows 0 and 9.5 shows 90.
  for (const Case& c : {Case{0.99f, "0"}, Case{1.f, "10"}, Case{9.5f, "90"}, Case{10.f, "100"}, Case{0.f, "0"}}) {
    slider->SetValue(c.value);
    EXPECT_EQ(panel->Count->text, c.shown) << "slider " << c.value;
  }
}

TEST_F(TestPanelTest, AClickLimitsOnlyTheFirstWaveToTheChosenCount) {
  struct Case {
    const char* name;
    float slider;
    Wave first;
    int maxZombieCount;
    std::vector<std::string> zombiesAfter;
  };
  // Worked through: 2.7 gives 20, so 30 walkers become the first 20 and 12 stay 12. With infinite
  // zombies the limit still becomes 20 but the list is kept whole. A value of 1e12 would mean 1e13
  // enemies, more than a 32-bit count can hold, so it is held at 1000000000.
  const std::vector<Case> cases = {
      {"a longer list is cut to its first entries", 2.7f, MakeWave(Records("Walker", 30)), 20, Records("Walker", 20)},
      {"endless enemies keep the whole list", 2.7f, MakeWave(Records("Walker", 30), {"Runner"}), 20,
       Records("Walker", 30)},
      {"a shorter list stays as it is", 2.7f, MakeWave(Records("Walker", 12)), 20, Records("Walker", 12)},
      {"a list of exactly the count stays", 2.f, MakeWave(Records("Walker", 20)), 20, Records("Walker", 20)},
      {"below one step the wave brings none", 0.5f, MakeWave(Records("Walker", 5)), 0, {}},
      {"a slider below zero brings none", -2.7f, MakeWave(Records("Walker", 5)), 0, {}},
      {"a huge slider is held at what the count can carry", 1e12f, MakeWave(Records("Walker", 30)), 1000000000,
       Records("Walker", 30)},
  };
  // The fixture's range ends at 10. It is widened so that -2.7 and 1e12 lie inside it and reach
  // the panel unchanged.
  slider->SetMinValue(-10.f);
  slider->SetMaxValue(1e12f);
  for (const Case& c : cases) {
    AtackWavesManager* manager = managers[0];
    // A click alters the director's own waves, so both are set afresh for each case. The
    // comparison for infinite zombies uses c.first, which the click does not touch.
    manager->Waves = {c.first, MakeWave(Records("Runner", 40))};
    // The value 7 differs from the limits the cases expect, so a click that also changed the
    // second wave would show.
    manager->Waves[1].MaxZombieCount = 7;
    slider->SetValue(c.slider);
    panel->Click(manager);
    EXPECT_EQ(manager->Waves[0].MaxZombieCount, c.maxZombieCount) << c.name;
    EXPECT_EQ(manager->Waves[0].Zombies, c.zombiesAfter) << c.name;
    EXPECT_EQ(manager->Waves[0].InfiniteZombies, c.first.InfiniteZombies) << c.name;
    EXPECT_EQ(manager->Waves[1].MaxZombieCount, 7) << c.name;
    EXPECT_EQ(manager->Waves[1].Zombies, Records("Runner", 40)) << c.name;
    EXPECT_TRUE(manager->NetworkActive()) << c.name;
  }
}

TEST_F(TestPanelTest, EachButtonStartsItsOwnDirectorAndSwapsThePanelForRestart) {
  for (std::size_t pressed = 0; pressed < buttons.size(); ++pressed) {
    // The press of the round before left one director active and the controls hidden, so both are
    // put back before the next button is tried.
    for (AtackWavesManager* manager : managers) manager->SetNetworkActive(false);
    for (engine::Button* button : buttons) button->gameObject()->SetActive(true);
    slider->gameObject()->SetActive(true);
    panel->Count->gameObject()->SetActive(true);
    // One step means ten enemies. The pressed director's first wave shrinks from 30 to 10 and the
    // other four keep 30, which tells a wrongly wired button from a right one.
    slider->SetValue(1.f);
    Step();

    ASSERT_TRUE(buttons[pressed]->Press());
    for (std::size_t i = 0; i < managers.size(); ++i) {
      EXPECT_EQ(managers[i]->NetworkActive(), i == pressed) << "pressed " << pressed + 1 << ", director " << i + 1;
      EXPECT_EQ(managers[i]->Waves[0].Zombies.size(), i == pressed ? 10u : 30u) << "pressed " << pressed + 1;
    }
    EXPECT_TRUE(Shown(panel->Restart.get()));
    EXPECT_FALSE(Shown(slider));
    EXPECT_FALSE(Shown(panel->Count.get()));
    for (engine::Button* button : buttons) EXPECT_FALSE(Shown(button));
    // Restores the 30 entries, since the pressed director's list now has 10 and later rounds
    // expect 30 from the directors that are not pressed.
    for (AtackWavesManager* manager : managers) manager->Waves = {MakeWave(Records("Walker", 30))};
  }
}

TEST_F(TestPanelTest, AButtonWithoutDirectorLeavesThePanelAsItIs) {
  // Cleared before the first frame, so the panel starts with the gap. buttons[1] is Test2, the
  // partner of this field.
  panel->AtackWavesManager2 = nullptr;
  Step();
  // The button itself accepts the press. The missing director is noticed in the panel's handler,
  // which logs an error before it hides anything.
  EXPECT_TRUE(buttons[1]->Press());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no wave director"));
  EXPECT_TRUE(PanelShown());
  EXPECT_FALSE(Shown(panel->Restart.get()));
  for (AtackWavesManager* manager : managers) EXPECT_FALSE(manager->NetworkActive());
}

// With no first wave there is nothing to limit, so the click warns and carries on to the
// activation instead of giving up.
TEST_F(TestPanelTest, ADirectorWithoutWavesIsStillSwitchedOn) {
  managers[0]->Waves.clear();
  Step();
  panel->Click(managers[0]);
  EXPECT_TRUE(managers[0]->NetworkActive());
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no waves"));
}

// A host whose stop fails after it has shut its server and client down.
class FailingStopManager : public engine::NetworkManager {
 protected:
  void OnStopHost() override { throw std::runtime_error("transport gone"); }
};

TEST_F(TestPanelTest, RestartStopsTheHostEvenWhenItFailsAndLoadsTheGameSceneAlone) {
  // The scene is built by this callback, so finding an object named "fresh" later proves that it
  // was really loaded.
  engine::SceneManager::RegisterScene(TestGameSceneManager::kRestartScene,
                                      [](engine::Scene&) { engine::GameObject::Create("fresh"); });
  auto network = engine::LoopbackNetwork::Create();
  auto* host = engine::GameObject::Create("network")->AddComponent<FailingStopManager>();
  host->networkPort = 0;
  host->autoCreatePlayer = false;
  // The lambda keeps its own copy of network for each time the manager asks for a transport.
  host->transportFactory = [network] { return network->CreateTransport(); };
  ASSERT_NE(host->StartHost(), nullptr);
  // The Ref turns false once its object is destroyed. A raw pointer could not be checked after the
  // restart.
  engine::Ref<engine::GameObject> before(engine::GameObject::Create("scene object"));
  Step();

  // The host is stopped within this call, so server and client are checked before the next frame.
  // The scene change is checked after it. The exception must not leave RestartScene, or the load
  // would not be reached; it ends up as a warning in the log.
  panel->RestartScene();
  EXPECT_EQ(host->server(), nullptr);
  EXPECT_EQ(host->client(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "transport gone"));
  Step();

  ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), TestGameSceneManager::kRestartScene);
  EXPECT_EQ(engine::SceneManager::sceneCount(), 1);
  EXPECT_FALSE(before);
  EXPECT_NE(engine::GameObject::Find("fresh"), nullptr);
}

TEST_F(TestPanelTest, TheRestartButtonRestartsWithoutANetwork) {
  engine::SceneManager::RegisterScene(TestGameSceneManager::kRestartScene,
                                      [](engine::Scene&) { engine::GameObject::Create("fresh"); });
  Step();
  // The click swaps the panel for the Restart button, which is hidden until then.
  panel->Click(managers[0]);
  ASSERT_TRUE(panel->Restart->Press());
  Step();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), TestGameSceneManager::kRestartScene);
  EXPECT_NE(engine::GameObject::Find("fresh"), nullptr);
  // The panel belongs to the scene being left, so its absence shows that the old scene was
  // replaced and not added to.
  EXPECT_EQ(engine::GameObject::Find("panel"), nullptr);
}

}  // namespace
