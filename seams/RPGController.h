#pragma once
// The experience controller: the experience record that the player data store publishes, and
// the game-wide event raised when a mission's result is shown. A scene holds the controller;
// the first one becomes the instance and lasts for the run, a later one removes itself.

#include <string>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"

class RPGController : public engine::Component {
 public:
  // The player's level and experience as the backend computes them.
  struct ExperienceData {
    int level = 1;
    int xp = 0;
    int xpMax = 100;
    bool operator==(const ExperienceData&) const = default;
  };

  struct MissionCompleteArgs {
    std::string GameMode;
    std::string Scene;  // may be empty
  };

  class MissionCompleteEvent : public engine::Event<MissionCompleteArgs> {};

  // The controller, or null when there is none.
  static RPGController* instance() { return Instance().get(); }

  void Awake() override {
    if (Instance()) {
      engine::Destroy(gameObject());
    } else {
      Instance() = engine::Ref<RPGController>(this);
    }
    engine::DontDestroyOnLoad(gameObject());
  }

  // Raised when a mission is won or lost and its result window opens.
  MissionCompleteEvent MissionCompleted;

 private:
  static engine::Ref<RPGController>& Instance() {
    static engine::Ref<RPGController> current;
    return current;
  }
};
