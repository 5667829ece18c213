/*
 * Builds the tutorial's window, runner and branches as game objects, and reads back what the
 * window shows. MakeRunner ties a window to a TutorialManager, and AddBranch then hangs a branch
 * under that runner with one child object per table row. Listeners are created by kind name, so
 * their kinds must be registered before AddBranch is called. Read changes nothing and can be
 * called at any point in a step.
 */
#include "tutorial/TutorialAuthoring.h"

#include <array>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/WindowParts.h"
#include "tutorial/HighlightMask.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialListeners.h"

namespace tutorial::authoring {

namespace {

// Above the window manager's canvas.
constexpr int kTutorialCanvasOrder = 20;
// The name id of the listener of a step that ends by itself: nothing sends it.
constexpr const char* kNoSender = "[NoSender]";

engine::RectTransform* Full(engine::GameObject& parent, const char* name) {
  return windowparts::Stretch(*windowparts::Child(parent, name));
}

}  // namespace

UITutorialWindowController* MakeWindow() {
  engine::GameObject* canvas = engine::GameObject::Create("[TutorialCanvas]");
  canvas->SetActive(false);  // wired first, woken after
  canvas->AddComponent<engine::Canvas>()->SetSortingOrder(kTutorialCanvasOrder);
  engine::GameObject* root = windowparts::Child(*canvas, "TutorialWindow");
  windowparts::Stretch(*root);

  engine::RectTransform* shade = Full(*root, "Shade");
  shade->gameObject()->AddComponent<engine::Image>();
  auto* tint = shade->gameObject()->AddComponent<engine::CanvasGroup>();
  engine::RectTransform* hole = windowparts::Place(*windowparts::Child(*root, "Mask"), engine::Vector2(0.5f),
                                                   engine::Vector2(0.f), engine::Vector2(10.f));
  hole->gameObject()->AddComponent<engine::Image>();
  // The same rect serves as the touch filter here, as the mask system's mask and as the window's
  // targetRect, so the visible hole and the touchable one move together.
  shade->gameObject()->AddComponent<CustomRaycastMask>()->maskRect = hole;
  engine::RectTransform* blocker = Full(*root, "Blocker");
  blocker->gameObject()->AddComponent<engine::Image>();

  auto* mask = root->AddComponent<UIMaskSystem>();
  mask->mask = hole;
  mask->tint = tint;
  mask->screenBlocker = blocker;
  mask->targetCornersRoot = windowparts::Child(*root, "Corners");
  mask->masks = {{UIMaskSystem::MaskType::Quad, {}, false}, {UIMaskSystem::MaskType::Circle, {}, true}};

  engine::RectTransform* bubble = windowparts::Place(*windowparts::Child(*root, "Bubble"), engine::Vector2(0.5f),
                                                     engine::Vector2(0.f), engine::Vector2(500.f, 200.f));
  auto* text = bubble->gameObject()->AddComponent<engine::Text>();
  // The bubble may lie over the highlighted element; its text must not catch the touch meant for
  // it.
  text->SetRaycastTarget(false);
  engine::RectTransform* arrow = windowparts::Place(*windowparts::Child(*root, "Arrow"), engine::Vector2(0.5f),
                                                    engine::Vector2(0.f), engine::Vector2(50.f));

  auto* window = root->AddComponent<UITutorialWindowController>();
  window->cg = root->AddComponent<engine::CanvasGroup>();
  window->uiMaskSystem = mask;
  window->targetRect = hole;
  window->bubbleWindowRect = bubble;
  window->text = text;
  window->arrowRect = arrow;
  window->bubbleWindowPadding = {20.f, 20.f, 20.f, 20.f};
  canvas->SetActive(true);
  return window;
}

// Fills the reading in stages: a hidden window returns empty, and a shown one without a usable
// hole still returns its text, with highlight left unset.
WindowReading Read(const UITutorialWindowController& window) {
  WindowReading reading;
  // A fading window counts as shown from half opacity: alpha 0.4 reads as hidden, 0.6 as shown.
  reading.shown = window.cg && window.cg->alpha() >= 0.5f;
  if (!reading.shown) return reading;
  if (window.text) reading.text = window.text->text;
  const UIMaskSystem* mask = window.uiMaskSystem.get();
  if (mask == nullptr || !mask->mask || !mask->tint || !mask->tint->blocksRaycasts()) return reading;
  const engine::Rect hole = mask->mask->rect();
  if (hole.width <= 0.f || hole.height <= 0.f) return reading;  // the shade alone
  const std::array<engine::Vector3, 4> corners = mask->mask->GetWorldCorners();
  // Corners 0 and 2 are diagonal, so their mean is the centre: (100, 200) and (300, 260) give
  // (200, 230). The result is compared with the screen size directly, which relies on the canvas's
  // world units being screen pixels.
  const engine::Vector2 centre((corners[0].x + corners[2].x) / 2.f, (corners[0].y + corners[2].y) / 2.f);
  // A hole put aside (no element highlighted) lies off the screen.
  const engine::Vector2 screen = engine::Canvas::screenSize();
  if (centre.x < 0.f || centre.y < 0.f || centre.x > screen.x || centre.y > screen.y) return reading;
  reading.highlight = centre;
  return reading;
}

TutorialManager* MakeRunner(UITutorialWindowController* window) {
  if (window == nullptr) window = MakeWindow();
  auto* runner = engine::GameObject::Create("[Tutorial]")->AddComponent<TutorialManager>();
  runner->tutorialWindowController = window;
  return runner;
}

TutorialBranch* AddBranch(TutorialManager& runner, const std::string& name, bool main,
                          const std::vector<StepPlan>& steps) {
  engine::GameObject* object = engine::GameObject::Create(name, runner.transform());
  auto* branch = object->AddComponent<TutorialBranch>();
  branch->nameId = name;
  branch->tutorialType = main ? TutorialType::Main : TutorialType::Context;
  branch->sendAnalytics = true;
  // The runner has a single main slot, so adding a second main branch replaces the reference to
  // the first; context branches accumulate.
  if (main) {
    runner.mainTutorialBranch = branch;
  } else {
    runner.otherTutorialBranches.emplace_back(branch);
  }
  for (const StepPlan& plan : steps) {
    auto* step =
        engine::GameObject::Create("Step" + std::to_string(plan.id), object->transform())->AddComponent<TutorialStep>();
    step->stepId = plan.id;
    step->textCode = plan.text;
    step->targetWindowTag = plan.window;
    // The battles are played with others and the bubbles explain: nothing stops the game.
    step->makePause = false;
    // The target decides the step's whole look. With one, the step gets selector, arrow and shade,
    // and touches are limited to the element; without one, all of these stay off.
    const bool highlights = !plan.target.empty();
    step->useSelector = highlights;
    step->useArrow = highlights;
    step->useShade = highlights;
    // A highlighted element alone takes touches; a text alone leaves the screen to the player.
    step->screenTouch.screenTouchArea = highlights ? ScreenTouchArea::TargetObject : ScreenTouchArea::None;
    if (highlights) {
      auto* selector = step->gameObject()->AddComponent<CanvasObjectSelector>();
      selector->objectNameId = plan.target;
      step->selector = selector;
    }
    // Even a step that only shows text gets a listener, a click listener by default. An unknown
    // kind yields null, which leaves autoComplete as the only ending set up here.
    const std::string kind = !plan.listener.empty() ? plan.listener : std::string("ClickEventListener");
    AbstractEventListener* listener = StepPartKinds<AbstractEventListener>::Add(*step->gameObject(), kind);
    if (listener != nullptr) {
      // The row's own name id wins, then the target, then the id that nothing sends. A row that
      // names a kind but neither id nor target therefore gets the last one, and needs autoComplete
      // if its kind matches by name id.
      listener->objectNameId = !plan.listenerNameId.empty() ? plan.listenerNameId
                               : highlights                 ? plan.target
                                                            : std::string(kNoSender);
    }
    step->completeEventListener = listener;
    if (plan.autoComplete > 0.f) step->autoComplete = {true, plan.autoComplete};
    step->saveStepMode = plan.saveStep;
    step->saveTutorialBlock = {plan.saveNameMode, plan.saveName};
    // Only the main branch reports to the server, and only for steps that save something. A
    // non-empty saveName is enough by itself; saveNameMode is not consulted.
    step->sendDataToServer = main && (plan.saveStep != SaveMode::None || !plan.saveName.empty());
    // Runs last, so the callback sees a fully set up step and can override any value set above,
    // such as makePause.
    if (plan.parts) plan.parts(*step);
  }
  return branch;
}

}  // namespace tutorial::authoring
