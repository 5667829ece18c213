#pragma once
// The wave test panel of developer scenes: five buttons, one per wave director of the scene, and
// a slider that picks how many enemies the first wave brings (ten per step). A button shrinks
// that director's first wave to the chosen number, switches the director on and swaps the panel
// for a restart button, which stops the network and loads "GameScene" afresh.

#include <array>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace engine {
class Button;
class Slider;
class Text;
}  // namespace engine

class AtackWavesManager;

class TestGameSceneManager : public engine::Component {
 public:
  static constexpr const char* kRestartScene = "GameScene";

  engine::Ref<AtackWavesManager> AtackWavesManager1;
  engine::Ref<AtackWavesManager> AtackWavesManager2;
  engine::Ref<AtackWavesManager> AtackWavesManager3;
  engine::Ref<AtackWavesManager> AtackWavesManager4;
  engine::Ref<AtackWavesManager> AtackWavesManager5;
  engine::Ref<engine::Button> Restart;
  engine::Ref<engine::Button> Test1;
  engine::Ref<engine::Button> Test2;
  engine::Ref<engine::Button> Test3;
  engine::Ref<engine::Button> Test4;
  engine::Ref<engine::Button> Test5;
  engine::Ref<engine::Text> Count;
  engine::Ref<engine::Slider> Slider;

  // Enemies per slider value: its integer part times 10.
  static int EnemiesFor(float sliderValue);

  // Starts this director with the chosen first wave and shows the restart button.
  void Click(AtackWavesManager* atackWavesManager);
  // Stops the running network (an error on the way is only logged) and loads the restart scene alone.
  void RestartScene();

  void Start() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  std::array<engine::Ref<engine::Button>*, 5> TestButtons();
  void ShowCount(float sliderValue);
};
