/*
 * Reports tutorial progress from a component in the scene, with the active scene's name on its own
 * events. Start looks the scene up in a small milestone table and sends the match through
 * FakeStep, which also passes it to PlayerStatistics for timing. Deaths arrive through a listener
 * that Awake adds to the tutorial facade and OnDestroy removes. TutorialCompleted holds back both
 * the milestone and the deaths.
 */
#include "analytics/TutorialAnalytics.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "analytics/Metrica.h"
#include "analytics/PlayerStatistics.h"
#include "foundations/MatchSelection.h"
#include "platform/core/Scene.h"
#include "seams/TutorialAPI.h"
#include "seams/TutorialManager.h"

namespace {

std::string ActiveSceneName() {
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  return scene != nullptr ? scene->name() : std::string();
}

// The step as the decimal a person wrote (0.1, not 0.100000001490116): the float's shortest
// text read back as a double.
double AsReal(float value) {
  // The conversion writes no terminator, so one character stays free for the one strtod needs.
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text - 1, value);
  if (error != std::errc()) return value;
  *end = '\0';
  return std::strtod(text, nullptr);
}

// The current step of the scene runner's main branch; -1 without a runner, a branch or a step.
int CurrentStepId() {
  Tutorial::TutorialManager* runner = Tutorial::TutorialManager::Instance();
  if (runner == nullptr || !runner->mainTutorialBranch) return -1;
  return runner->mainTutorialBranch->GetCurrentStepId();
}

}  // namespace

void TutorialAnalytics::Awake() {
  _facade = TutorialAPI::Instance();
  // The returned id is what OnDestroy needs to remove this listener, which captures this
  // component.
  _deathListener = _facade->Events.DeathScreenActivated.Add([this] { Death(); });
}

void TutorialAnalytics::Start() { StartScene(); }

void TutorialAnalytics::OnDestroy() {
  // The facade outlives scenes; without this it would keep calling a destroyed component.
  if (TutorialAPI* facade = _facade.get()) facade->Events.DeathScreenActivated.Remove(_deathListener);
  _facade.reset();
}

bool TutorialAnalytics::TutorialCompleted() const {
  Tutorial::TutorialManager* runner = Tutorial::TutorialManager::Instance();
  // A scene without a runner counts as completed, so there only a listed scenario keeps the
  // reports on.
  bool completed = runner == nullptr || runner->IsTutorialCompleted();
  const std::string& scenario = MatchSelection::CurrentScenario;
  bool tutorialScenario =
      std::find(tutorialScenarios.begin(), tutorialScenarios.end(), scenario) != tutorialScenarios.end();
  return completed && !tutorialScenario;
}

void TutorialAnalytics::StartScene() {
  if (TutorialCompleted()) return;
  struct Milestone {
    const char* scene;
    float step;
  };
  static constexpr Milestone milestones[] = {
      {tutorial_arena, 0.1f}, {base_level, 5.1f}, {tutorial_battle_part1, 11.f}, {tutorial_battle_part2, 12.f}};
  std::string scene = ActiveSceneName();
  // A scene outside the table, or the empty name of a missing scene, reports nothing.
  for (const Milestone& milestone : milestones) {
    if (scene == milestone.scene) {
      FakeStep(milestone.step);
      return;
    }
  }
}

void TutorialAnalytics::FakeStep(float stepId) {
  double step = AsReal(stepId);
  Metrica::ReportEvent("Tutorial.Main", {{"sceneName", ActiveSceneName()}, {"tutorialStepId", step}, {"stepId", step}});
  // Passes the original float, because TutorialStep compares it for equality with float constants.
  PlayerStatistics::TutorialStep(stepId);
}

void TutorialAnalytics::OnButtonClick(std::string_view buttonName) {
  Metrica::ReportEvent("Tutorial.ButtonClick",
                       {{"sceneName", ActiveSceneName()}, {"buttonName", std::string(buttonName)}});
}

void TutorialAnalytics::Death() {
  // Checked at each death, so reports stop as soon as the tutorial completes, even within the same
  // scene.
  if (TutorialCompleted()) return;
  Metrica::ReportEvent("Tutorial.Death", {{"sceneName", ActiveSceneName()},
                                          {"tutorialStepId", CurrentStepId()},
                                          {"waveId", TutorialAPI::Instance()->CurrentWaveIndex()}});
}
