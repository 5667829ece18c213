/*
 * At start each button is tied to the director of the same index, and the slider to the count
 * text. A click swaps the panel for the restart button, writes the chosen number into the
 * director's first wave and only then switches the director on. Restarting stops the active
 * networks first and loads the scene last.
 */
#include "match/TestGameSceneManager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "match/AtackWavesManager.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/net/NetworkManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace {

void SetShown(engine::Component* control, bool shown) {
  if (control != nullptr) control->gameObject()->SetActive(shown);
}

}  // namespace

int TestGameSceneManager::EnemiesFor(float sliderValue) {
  // Held inside what an int can carry times ten; the slider refuses NaN.
  constexpr float kLimit = 100000000.f;
  // The fraction is dropped before the multiplication: 3.7 gives 30, not 37, and -2.5 gives -20,
  // which Click raises to 0. At the limit the product is 1000000000, which a 32-bit int still
  // holds.
  return static_cast<int>(std::trunc(std::clamp(sliderValue, -kLimit, kLimit))) * 10;
}

std::array<engine::Ref<engine::Button>*, 5> TestGameSceneManager::TestButtons() {
  return {&Test1, &Test2, &Test3, &Test4, &Test5};
}

void TestGameSceneManager::Start() {
  SetShown(Restart.get(), false);
  engine::Ref<TestGameSceneManager> self(this);
  // Paired with TestButtons by index, so both arrays must keep the same order.
  const std::array<engine::Ref<AtackWavesManager>*, 5> managers = {
      &AtackWavesManager1, &AtackWavesManager2, &AtackWavesManager3, &AtackWavesManager4, &AtackWavesManager5};
  const auto buttons = TestButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    engine::Button* button = buttons[i]->get();
    if (button == nullptr) continue;
    // The director is read at the click, so one set after the start still counts.
    button->onClick.AddListener([self, manager = managers[i]] {
      // The captured manager points at a field of this object, so self has to be tested before it
      // is read.
      if (self) self->Click(manager->get());
    });
  }
  if (Restart) {
    Restart->onClick.AddListener([self] {
      if (self) self->RestartScene();
    });
  }
  if (Slider) {
    Slider->onValueChanged.AddListener([self](float value) {
      if (self) self->ShowCount(value);
    });
    // The listener hears changes only; this call fills in the text for the slider's starting
    // value.
    ShowCount(Slider->value());
  } else {
    engine::Debug::LogError("TestGameSceneManager: no slider; waves start as they are", this);
  }
}

void TestGameSceneManager::ShowCount(float sliderValue) {
  if (Count) Count->text = std::to_string(EnemiesFor(sliderValue));
}

void TestGameSceneManager::Click(AtackWavesManager* atackWavesManager) {
  // Returns before the panel is touched, so the other buttons stay usable.
  if (atackWavesManager == nullptr) {
    engine::Debug::LogError("TestGameSceneManager: this button has no wave director", this);
    return;
  }
  SetShown(Restart.get(), true);
  SetShown(Slider.get(), false);
  SetShown(Count.get(), false);
  for (engine::Ref<engine::Button>* button : TestButtons()) SetShown(button->get(), false);

  // Without a slider or without waves only the resizing is skipped; the director is still switched
  // on below.
  if (!Slider) {
    engine::Debug::LogError("TestGameSceneManager: no slider; the first wave is left as it is", this);
  } else if (atackWavesManager->Waves.empty()) {
    engine::Debug::LogWarning("TestGameSceneManager: the wave director has no waves", atackWavesManager);
  } else {
    AtackWavesManager::AtackWave& wave = atackWavesManager->Waves.front();
    wave.MaxZombieCount = std::max(0, EnemiesFor(Slider->value()));
    // Endless enemies keep coming whatever the list holds, so such a wave keeps its list.
    if (wave.InfiniteZombies.empty() && wave.Zombies.size() > static_cast<std::size_t>(wave.MaxZombieCount)) {
      // Keeps the front of the list: 50 entries with 30 chosen leave the first 30. A shorter list
      // is not filled up; only MaxZombieCount rises.
      wave.Zombies.resize(static_cast<std::size_t>(wave.MaxZombieCount));
    }
  }
  // Comes last, so the director is switched on with its first wave already adjusted.
  atackWavesManager->SetNetworkActive(true);
}

void TestGameSceneManager::RestartScene() {
  // A network that fails to stop must not keep the developer from restarting.
  for (engine::NetworkManager* network : engine::FindObjectsOfType<engine::NetworkManager>(true)) {
    if (!network->isNetworkActive()) continue;
    try {
      network->StopHost();
    } catch (const std::exception& error) {
      engine::Debug::LogWarning(engine::Format("TestGameSceneManager: stopping the network failed: {0}", error.what()),
                                this);
    } catch (...) {
      engine::Debug::LogWarning("TestGameSceneManager: stopping the network failed", this);
    }
  }
  // Reached even when stopping a network threw, since both handlers above only log.
  engine::SceneManager::LoadScene(kRestartScene, engine::LoadSceneMode::Single);
}

// Each Ref field of the class has its line here; a new one must be added, or the remap passes it
// by.
void TestGameSceneManager::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(AtackWavesManager1);
  map.Remap(AtackWavesManager2);
  map.Remap(AtackWavesManager3);
  map.Remap(AtackWavesManager4);
  map.Remap(AtackWavesManager5);
  map.Remap(Restart);
  map.Remap(Test1);
  map.Remap(Test2);
  map.Remap(Test3);
  map.Remap(Test4);
  map.Remap(Test5);
  map.Remap(Count);
  map.Remap(Slider);
}
