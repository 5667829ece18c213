#pragma once
// The pieces the client's scenes and window templates are built of in code: a child object, a
// text on one, a button with its label (the label is what a player reads on it) placed where a
// touch finds it, and the backdrop that makes a window cover what lies behind it.

#include <string>
#include <utility>

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace windowparts {

inline engine::GameObject* Child(engine::GameObject& parent, std::string name) {
  return engine::GameObject::Create(std::move(name), parent.transform());
}

// A text that lets touches through to what is below it.
inline engine::Text* Label(engine::GameObject& parent, std::string name, std::string text = {}) {
  auto* label = Child(parent, std::move(name))->AddComponent<engine::Text>();
  label->text = std::move(text);
  label->SetRaycastTarget(false);
  return label;
}

// Puts the object's rect of `size` at `position` from the anchor point `anchor` of its parent
// (0..1 on each axis).
inline engine::RectTransform* Place(engine::GameObject& object, engine::Vector2 anchor, engine::Vector2 position,
                                    engine::Vector2 size) {
  engine::RectTransform* rect = engine::RectTransform::Ensure(object);
  rect->SetAnchors(anchor, anchor);
  rect->SetAnchoredPosition(position);
  rect->SetSizeDelta(size);
  return rect;
}

// The object fills its parent's rect.
inline engine::RectTransform* Stretch(engine::GameObject& object) {
  engine::RectTransform* rect = engine::RectTransform::Ensure(object);
  rect->SetAnchors(engine::Vector2(0.f), engine::Vector2(1.f));
  rect->SetAnchoredPosition(engine::Vector2(0.f));
  rect->SetSizeDelta(engine::Vector2(0.f));
  return rect;
}

// The window fills the screen and catches every touch that no control of its own takes, so the
// windows and scene controls behind it get none.
inline void Backdrop(engine::GameObject& window) {
  Stretch(window);
  window.AddComponent<engine::Image>();
}

// A button with a graphic that touches hit, 300 by 100 at the parent's centre until placed.
inline engine::Button* LabelledButton(engine::GameObject& parent, std::string name, std::string label) {
  engine::GameObject* object = Child(parent, std::move(name));
  Place(*object, engine::Vector2(0.5f), engine::Vector2(0.f), engine::Vector2(300.f, 100.f));
  object->AddComponent<engine::Image>();
  auto* button = object->AddComponent<engine::Button>();
  Label(*object, "Label", std::move(label));
  return button;
}

// The same, placed.
inline engine::Button* LabelledButton(engine::GameObject& parent, std::string name, std::string label,
                                      engine::Vector2 anchor, engine::Vector2 position) {
  engine::Button* button = LabelledButton(parent, std::move(name), std::move(label));
  Place(*button->gameObject(), anchor, position, engine::Vector2(300.f, 100.f));
  return button;
}

}  // namespace windowparts
