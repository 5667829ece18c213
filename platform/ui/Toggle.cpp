/*
 * Setters and clicks all end in Set, which applies the group's rules, stores the state and then
 * calls the listeners if asked to. A toggle registers with its group when enabled and leaves it
 * when disabled, so a disabled one changes without regard to the others. When a grouped toggle
 * turns on, NotifyToggleOn writes the others' state directly instead of going through Set.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/core/GameObject.h"

namespace engine {

void Toggle::RemapReferences(const ObjectRemap& map) { map.Remap(_group); }

void Toggle::SetIsOn(bool value) { Set(value, true); }

void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = _group.get()) old->Unregister(this);
  _group = Ref<ToggleGroup>(group);
  if (group != nullptr && isActiveAndEnabled()) {
    group->Register(this);
    if (_isOn) group->NotifyToggleOn(this, true);
  }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left || !IsInteractable()) return;
  SetIsOn(!_isOn);
}

void Toggle::OnEnable() {
  if (ToggleGroup* group = _group.get()) {
    group->Register(this);
    if (_isOn) group->NotifyToggleOn(this, true);
  }
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* group = _group.get()) group->Unregister(this);
}

void Toggle::Set(bool value, bool notify) {
  ToggleGroup* group = _group.get();
  bool grouped = group != nullptr && isActiveAndEnabled();
  // With A on and B off, Set(false) on A finds no other toggle on and returns before any event.
  if (grouped && !value && _isOn && !group->allowSwitchOff()) {
    bool othersOn = std::any_of(group->_toggles.begin(), group->_toggles.end(),
                                [this](const Toggle* t) { return t != this && t->_isOn; });
    if (!othersOn) return;  // the last one on stays on
  }
  if (_isOn == value) return;
  _isOn = value;
  // The others go off before this toggle's own listeners run, so those do not find two on.
  if (grouped && value) group->NotifyToggleOn(this, notify);
  if (notify) onValueChanged.Invoke(value);
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(_toggles.begin(), _toggles.end(), [](const Toggle* t) { return t->isOn(); });
}

void ToggleGroup::SetAllTogglesOff() {
  bool allowed = _allowSwitchOff;
  // Lifted during the loop, since Set would otherwise refuse to turn off the last toggle.
  _allowSwitchOff = true;
  for (Toggle* toggle : std::vector<Toggle*>(_toggles)) toggle->SetIsOn(false);
  _allowSwitchOff = allowed;
}

void ToggleGroup::Register(Toggle* toggle) {
  if (std::find(_toggles.begin(), _toggles.end(), toggle) == _toggles.end()) _toggles.push_back(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle) { std::erase(_toggles, toggle); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
  // Loops over a copy, because a listener may enable or disable a toggle and so change _toggles.
  for (Toggle* toggle : std::vector<Toggle*>(_toggles)) {
    if (toggle == on || !toggle->_isOn) continue;
    toggle->_isOn = false;
    if (notify) toggle->onValueChanged.Invoke(false);
  }
}

}  // namespace engine
