#pragma once
// The scenes' tutorials authored in code: the tutorial window on a canvas above the windows, a
// runner, and branches of steps written as tables. A step highlights a marked element and ends
// on the listener's event, or shows its text and ends by itself after a delay; its triggers
// and actions are the kinds registered by name.
//
//   auto* runner = tutorial::authoring::MakeRunner();
//   tutorial::authoring::AddBranch(*runner, "Main", true, {{.id = 1, .text = "Tutorial.Hello", .autoComplete = 2.f}});

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tutorial/TutorialBranch.h"
#include "tutorial/TutorialManager.h"
#include "tutorial/TutorialStep.h"
#include "tutorial/TutorialStepParts.h"

namespace tutorial::authoring {

struct StepPlan {
  int id = 0;
  std::string text;    // localisation key of the bubble
  std::string window;  // tag of the window on top; empty: no window
  std::string target;  // name id of the marker highlighted; empty: none
  // The listener's kind and name id (the target's when empty). Without a target and a kind the
  // step ends by itself.
  std::string listener;
  std::string listenerNameId;
  float autoComplete = 0.f;  // seconds of real time; 0: the listener ends it
  SaveMode saveStep = SaveMode::None;
  std::string saveName;
  SaveMode saveNameMode = SaveMode::None;
  // Adds the step's triggers and actions.
  std::function<void(TutorialStep&)> parts;
};

// The tutorial window on its own canvas, drawn and touched above the windows.
UITutorialWindowController* MakeWindow();
// A runner showing its steps in `window` (a new window when null).
TutorialManager* MakeRunner(UITutorialWindowController* window = nullptr);
// A branch of the runner built from the table; the main branch saves its keys to the backend.
TutorialBranch* AddBranch(TutorialManager& runner, const std::string& name, bool main,
                          const std::vector<StepPlan>& steps);

// What a player sees of the tutorial window: whether it is shown, its bubble's text and, when
// an element is highlighted, the screen point at the centre of the hole, where a touch reaches
// the element.
struct WindowReading {
  bool shown = false;
  std::string text;
  std::optional<engine::Vector2> highlight;
};
WindowReading Read(const UITutorialWindowController& window);

// A part of the kind named `kind` on the step, in its list; null (logged) for an unknown kind.
template <class Kind>
Kind* AddTrigger(TutorialStep& step, const char* kind) {
  auto* part = dynamic_cast<Kind*>(StepPartKinds<AbstractTrigger>::Add(*step.gameObject(), kind));
  if (part != nullptr) step.triggers.emplace_back(part);
  return part;
}
template <class Kind>
Kind* AddAction(TutorialStep& step, const char* kind) {
  auto* part = dynamic_cast<Kind*>(StepPartKinds<AbstractAction>::Add(*step.gameObject(), kind));
  if (part != nullptr) step.actions.emplace_back(part);
  return part;
}

}  // namespace tutorial::authoring
