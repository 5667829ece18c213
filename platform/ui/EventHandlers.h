#pragma once
// Pointer events and the interfaces of the components that receive them. A component takes an
// event by implementing the interface; the event system sends it to the first object, from the
// one hit up through its parents, that has an enabled component implementing it.

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace engine {

class GameObject;
class Graphic;

enum class InputButton { Left, Right, Middle };

// The graphic a pointer ray met.
struct RaycastResult {
  Ref<GameObject> gameObject;
  Graphic* graphic = nullptr;
  Vector2 screenPosition{0.f};
  int sortingOrder = 0;
  bool isValid() const { return gameObject.get() != nullptr; }
};

// One pointer (a finger or a mouse button) as the event system tracks it between press and
// release. Handlers read it and may mark it used.
struct PointerEventData {
  int pointerId = 0;
  InputButton button = InputButton::Left;
  Vector2 position{0.f};       // now, in screen pixels
  Vector2 delta{0.f};          // since the previous event of this pointer
  Vector2 pressPosition{0.f};  // where it went down
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
  Ref<GameObject> pointerPress;     // the object that took the press (a down or click handler)
  Ref<GameObject> rawPointerPress;  // the object hit at the press
  Ref<GameObject> pointerDrag;      // the object that takes the drag
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  void Use() { _used = true; }
  bool used() const { return _used; }
  void Reset() { _used = false; }

 private:
  bool _used = false;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
// Selection comes with no pointer data; the argument is the pointer that caused it, if any.
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(PointerEventData* eventData) = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(PointerEventData* eventData) = 0;
};

}  // namespace engine
