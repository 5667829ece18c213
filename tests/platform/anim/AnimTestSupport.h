#pragma once
// Shared by the animation tests: an engine on the manual clock, controllers from text or from
// the fixtures, an event receiver and a behaviour that record what they hear.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/core/Application.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "tests/support/EngineFixture.h"

namespace animtest {

// Where the recording behaviour writes; the fixture points it at its own list.
inline std::vector<std::string>*& BehaviourLog() {
  static std::vector<std::string>* log = nullptr;
  return log;
}

// Registered as "Recorder": writes "enter <state>", "exit <state>" (and "update <state>" when
// asked) with the state told to it.
class RecorderBehaviour : public engine::StateMachineBehaviour {
 public:
  static inline bool recordUpdates = false;
  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int layer) override {
    Write("enter", animator, layer);
  }
  void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo&, int layer) override {
    if (recordUpdates) Write("update", animator, layer);
  }
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int layer) override {
    Write("exit", animator, layer);
  }

 private:
  static void Write(const char* what, engine::Animator& animator, int layer) {
    if (BehaviourLog() != nullptr) {
      BehaviourLog()->push_back(std::string(what) + " " + std::string(animator.GetCurrentStateName(layer)));
    }
  }
};

// Answers "Hit" and "CompleteInsert" (the reload clip's count of inserted shells: adds the
// event's count to the animator integer "CompleteInsert" and takes it from "NeedInsert").
class EventRecorder : public engine::Component, public engine::AnimationEventReceiver {
 public:
  const engine::AnimationEventTable& animationEvents() const override {
    static const auto table = engine::AnimationEventTable()
                                  .Add("Hit", &EventRecorder::Hit)
                                  .Add("CompleteInsert", &EventRecorder::CompleteInsert)
                                  .Add("Named", &EventRecorder::Named);
    return table;
  }
  void Hit() { heard.push_back("Hit@" + Time()); }
  void Named(const engine::AnimationEvent& event) { heard.push_back(event.stringParameter + "@" + Time()); }
  void CompleteInsert(const engine::AnimationEvent& event) {
    auto* animator = GetComponent<engine::Animator>();
    animator->SetInteger("CompleteInsert", animator->GetInteger("CompleteInsert") + event.intParameter);
    animator->SetInteger("NeedInsert", animator->GetInteger("NeedInsert") - event.intParameter);
    heard.push_back("CompleteInsert@" + Time());
  }

  std::vector<std::string> heard;

 private:
  std::string Time() const {
    // The normalised time the animator reports while the event runs.
    auto* animator = GetComponent<engine::Animator>();
    char text[32];
    std::snprintf(text, sizeof text, "%g", animator->GetCurrentAnimatorStateInfo(0).normalizedTime);
    return text;
  }
};

class AnimatorTest : public testsupport::EngineTest {
 protected:
  AnimatorTest() {
    engine::Resources::Clear();
    engine::AnimatorController::RegisterFileLoader();
    engine::Application::SetDataPath(TARNBY_TEST_FIXTURES);
    engine::StateMachineBehaviour::Register<RecorderBehaviour>("Recorder");
    BehaviourLog() = &calls();
    RecorderBehaviour::recordUpdates = false;
  }
  ~AnimatorTest() override {
    BehaviourLog() = nullptr;
    engine::Resources::Clear();
    engine::Application::SetDataPath({});
  }

  std::shared_ptr<engine::AnimatorController> Controller(std::string_view json) {
    auto controller = engine::AnimatorController::FromJson(json, "test.controller");
    EXPECT_NE(controller, nullptr) << json;
    return controller;
  }

  // A new object "Body" with an event recorder and an animator running `controller`.
  engine::Animator* MakeAnimator(engine::RuntimeAnimatorController* controller) {
    engine::GameObject* body = engine::GameObject::Create("Body");
    recorder = body->AddComponent<EventRecorder>();
    engine::Animator* animator = body->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(controller);
    return animator;
  }
  engine::Animator* MakeAnimator(std::string_view json) {
    controllers.push_back(Controller(json));
    return MakeAnimator(controllers.back().get());
  }

  static std::string State(const engine::Animator* animator, int layer = 0) {
    return std::string(animator->GetCurrentStateName(layer));
  }
  static float Time(const engine::Animator* animator, int layer = 0) {
    return animator->GetCurrentAnimatorStateInfo(layer).normalizedTime;
  }

  EventRecorder* recorder = nullptr;
  std::vector<std::shared_ptr<engine::AnimatorController>> controllers;
};

}  // namespace animtest
