#pragma once
// A push button: a left click on it, or Press() from code, calls its onClick listeners while it
// takes input (see Selectable); otherwise nothing happens.

#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
 public:
  UIEvent<> onClick;

  // A click from code, with the same checks as a pointer's; true when the listeners were called.
  bool Press();

  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace engine
