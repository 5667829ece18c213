#pragma once
// The kinds of tutorial step listeners, which end a step on an event, and the small scene
// components that turn engine input into named events for them. A source and its listener meet
// through a class-wide event and a name id, so a step can wait for an object a window makes
// later.
//
//   button->AddComponent<tutorial::ClickEventSender>()->objectNameId = "ShopButton";
//   auto* listener = tutorial::StepPartKinds<tutorial::AbstractEventListener>::Add(*step, "ClickEventListener");
//   listener->objectNameId = "ShopButton";  // reports the click once its step is active

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/physics/PhysicsEvents.h"
#include "platform/ui/EventHandlers.h"
#include "tutorial/TutorialStepParts.h"

namespace engine {
class InputField;
}
class ScrollRectSnap;

namespace tutorial {

// A clickable UI element that tells its name id. Enabled senders are in `all`, in the order
// they were enabled.
class ClickEventSender : public engine::Component, public engine::IPointerClickHandler {
 public:
  class ClickEvent : public engine::Event<const std::string&> {};

  std::string objectNameId;

  static ClickEvent& onClick();
  static const std::vector<ClickEventSender*>& all() { return List(); }

  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<ClickEventSender*>& List();
};

// A trigger volume that tells its name id when a body of the checked layers enters it (Enter)
// or leaves it (Exit).
class PhysicalTriggerEvent : public engine::Component, public engine::ITriggerListener {
 public:
  enum class TriggerType { Enter = 0, Exit = 1 };

  std::string objectNameId;
  TriggerType triggerType = TriggerType::Enter;
  int checkingObjectLayer = 0;  // a layer mask

  static engine::Event<const std::string&>& onAction();

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void Report(TriggerType type, engine::Collider& other);
};

// Scene-bound methods that tutorial actions call by name.
class MethodCallAgent : public engine::Component {
 public:
  engine::Event<> onMethodCall;
  std::string nameId;

  static const std::vector<MethodCallAgent*>& all() { return List(); }
  void CallMethod() { onMethodCall.Invoke(); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<MethodCallAgent*>& List();
};

// An object (a body or a head) that tutorial actions turn towards something.
class LookingObject : public engine::Component {
 public:
  std::string objectNameId;

  static const std::vector<LookingObject*>& all() { return List(); }
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<LookingObject*>& List();
};

// A click on a sender of its name, while enabled.
class ClickEventListener : public AbstractEventListener {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

// A trigger volume of its name reported, while enabled.
class PhysicalTriggerEventListener : public AbstractEventListener {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

// The player left a shop zone; heard from the start on.
class ExitTriggerEventListener : public AbstractEventListener {
 public:
  void Start() override;
};

// The death screen closed at the respawn, while enabled.
class RespawnEventListener : public AbstractEventListener {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  int _handler = 0;
};

// A name was typed into the input field of the UI marker named objectNameId. Looks for the
// field every frame until it finds one.
class NameEditCompleteEventListener : public AbstractEventListener {
 public:
  engine::Ref<engine::InputField> _inputField;
  void Update() override;
  std::string MissingTarget() const override;
};

// The weapon with the shop item id `shopWeaponId` was focused in the carousel on the UI marker
// named objectNameId. Looks for the carousel every frame until it finds one.
class SelectWeaponInShopEventListener : public AbstractEventListener {
 public:
  int shopWeaponId = 0;
  engine::Ref<ScrollRectSnap> _snap;
  void Update() override;
  std::string MissingTarget() const override;
};

}  // namespace tutorial
