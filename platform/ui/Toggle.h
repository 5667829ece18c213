#pragma once
// A switch that flips at each click, and the group that keeps at most one of its toggles on
// (exactly one, unless the group allows switching all off).

#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  UIEvent<bool> onValueChanged;

  bool isOn() const { return _isOn; }
  // Calls the listeners when the value changes. In a group that does not allow switching off,
  // the last toggle on stays on.
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);

  ToggleGroup* group() const { return _group.get(); }
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& eventData) override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const ObjectRemap& map) override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);

  bool _isOn = true;
  Ref<ToggleGroup> _group;
};

class ToggleGroup : public Component {
 public:
  ToggleGroup() = default;
  // A copy holds none of the original's toggles: they join it when they are enabled.
  ToggleGroup(const ToggleGroup& other) : Component(other), _allowSwitchOff(other._allowSwitchOff) {}

  bool allowSwitchOff() const { return _allowSwitchOff; }
  void SetAllowSwitchOff(bool value) { _allowSwitchOff = value; }
  bool AnyTogglesOn() const;
  void SetAllTogglesOff();
  const std::vector<Toggle*>& toggles() const { return _toggles; }

 private:
  friend class Toggle;
  void Register(Toggle* toggle);
  void Unregister(Toggle* toggle);
  // Turns the other toggles off.
  void NotifyToggleOn(Toggle* on, bool notify);

  bool _allowSwitchOff = false;
  std::vector<Toggle*> _toggles;  // the enabled toggles of this group
};

}  // namespace engine
