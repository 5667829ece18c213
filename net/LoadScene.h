#pragma once
// The current match selection, kept across scene loads. The scene loader sets it; empty
// before anything is selected and outside a match.

#include <string>

class LoadScene {
 public:
  LoadScene() = delete;

  static constexpr const char* BaseScene = "LVL_BASE";  // the home base

  static inline std::string CurrentScene;
  static inline std::string CurrentGamemode;  // such as "Boss"
  static inline std::string CurrentArrangement;
  static inline std::string CurrentScenario;
};
