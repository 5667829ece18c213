/*
 * Connects scene objects to tutorial steps by name. A source raises its name id on an event shared
 * by its whole class, and a listener with the same id marks itself as called; other listeners work
 * on the tutorial's global events or on a UI control they search for. Subscriptions made in
 * OnEnable are removed in OnDisable, while the others are tied to the listener's lifetime.
 * Senders, agents and looking objects also keep themselves in class-wide lists while enabled.
 */
#include "tutorial/TutorialListeners.h"

#include "foundations/OwnedListener.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/ui/InputField.h"
#include "player/WeaponSettings.h"
#include "seams/TutorialAPI.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "ui/Carousel.h"
#include "ui/WeaponShop.h"

namespace tutorial {

namespace {

// Reports `listener` whenever a name id equal to its own is raised on `event`.
int ReportOnName(engine::Event<const std::string&>& event, AbstractEventListener* listener) {
  // The id returned here is what OnDisable needs to remove the handler. The lambda holds a bare
  // pointer, so the removal must come before the listener is destroyed.
  return event.Add([listener](const std::string& nameId) {
    if (nameId == listener->objectNameId) listener->SetEventCalled();
  });
}

}  // namespace

ClickEventSender::ClickEvent& ClickEventSender::onClick() {
  // Created on first use and shared by all senders, so a listener can subscribe before a sender
  // exists.
  static ClickEvent event;
  return event;
}
std::vector<ClickEventSender*>& ClickEventSender::List() {
  static std::vector<ClickEventSender*> list;
  return list;
}
void ClickEventSender::OnPointerClick(engine::PointerEventData& /*eventData*/) { onClick().Invoke(objectNameId); }
void ClickEventSender::OnEnable() { Join(List(), this); }
void ClickEventSender::OnDisable() { Leave(List(), this); }

engine::Event<const std::string&>& PhysicalTriggerEvent::onAction() {
  static engine::Event<const std::string&> event;
  return event;
}
void PhysicalTriggerEvent::OnTriggerEnter(engine::Collider& other) { Report(TriggerType::Enter, other); }
void PhysicalTriggerEvent::OnTriggerExit(engine::Collider& other) { Report(TriggerType::Exit, other); }
void PhysicalTriggerEvent::Report(TriggerType type, engine::Collider& other) {
  if (type != triggerType) return;
  const int layer = other.gameObject()->layer();
  // The layer is a bit position in the mask, so an index outside 0 to 31 is turned away before the
  // shift, where it would be undefined. A body on layer 3, for example, passes only if the mask
  // contains 8.
  if (layer < 0 || layer > 31 || (checkingObjectLayer & (1 << layer)) == 0) return;
  onAction().Invoke(objectNameId);
}

std::vector<MethodCallAgent*>& MethodCallAgent::List() {
  static std::vector<MethodCallAgent*> list;
  return list;
}
void MethodCallAgent::OnEnable() { Join(List(), this); }
void MethodCallAgent::OnDisable() { Leave(List(), this); }

std::vector<LookingObject*>& LookingObject::List() {
  static std::vector<LookingObject*> list;
  return list;
}
void LookingObject::OnEnable() { Join(List(), this); }
void LookingObject::OnDisable() { Leave(List(), this); }

void ClickEventListener::OnEnable() { _handler = ReportOnName(ClickEventSender::onClick(), this); }
void ClickEventListener::OnDisable() { ClickEventSender::onClick().Remove(_handler); }

void PhysicalTriggerEventListener::OnEnable() { _handler = ReportOnName(PhysicalTriggerEvent::onAction(), this); }
void PhysicalTriggerEventListener::OnDisable() { PhysicalTriggerEvent::onAction().Remove(_handler); }

void ExitTriggerEventListener::Start() {
  // Subscribed from Start with this listener as the owner, so there is no handler id to keep and
  // no OnDisable to match.
  AddOwnedListener(TutorialAPI::Instance()->Events.ExitStoreTrigger, this, [this] { SetEventCalled(); });
}

void RespawnEventListener::OnEnable() {
  _handler = TutorialAPI::Instance()->Events.DeathScreenClosed.Add([this] { SetEventCalled(); });
}
void RespawnEventListener::OnDisable() { TutorialAPI::Instance()->Events.DeathScreenClosed.Remove(_handler); }

// Names the marker still being searched for, and gives an empty string once the field is found.
std::string NameEditCompleteEventListener::MissingTarget() const { return _inputField ? std::string() : objectNameId; }

void NameEditCompleteEventListener::Update() {
  // A found field ends the search and keeps the handler from being added again each frame. A
  // missing marker, or one without an input field, leaves the reference empty, so the next frame
  // tries again.
  if (_inputField) return;
  CanvasObject* marker = FindMarker(CanvasObject::all(), objectNameId);
  if (marker == nullptr) return;
  auto* field = marker->GetComponent<engine::InputField>();
  if (field == nullptr) return;
  _inputField = engine::Ref<engine::InputField>(field);
  // Owned by the listener: a field that outlives it must not call into it.
  field->onEndEdit.Add([self = engine::Ref<NameEditCompleteEventListener>(this)](const std::string& text) {
    // Ending the edit with no text does not count as giving a name.
    if (self && !text.empty()) self->SetEventCalled();
  });
}

std::string SelectWeaponInShopEventListener::MissingTarget() const { return _snap ? std::string() : objectNameId; }

void SelectWeaponInShopEventListener::Update() {
  if (_snap) return;
  CanvasObject* marker = FindMarker(CanvasObject::all(), objectNameId);
  if (marker == nullptr) return;
  auto* snap = marker->GetComponent<ScrollRectSnap>();
  if (snap == nullptr) return;
  _snap = engine::Ref<ScrollRectSnap>(snap);
  snap->onItemObjectFocused.Add(
      [self = engine::Ref<SelectWeaponInShopEventListener>(this)](engine::GameObject* focused) {
        if (!self || focused == nullptr) return;
        auto* item = focused->GetComponent<WeaponShopItem>();
        // Focused objects that are not shop items, or items with no weapon set, are passed over.
        if (item != nullptr && item->Weapon && item->Weapon->ShopSettings.itemID == self->shopWeaponId)
          self->SetEventCalled();
      });
}

}  // namespace tutorial
