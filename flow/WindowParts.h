#pragma once
// The pieces the client's scenes and window templates are built of in code: a child object, a
// text on one, and a button with its label (the label is what a player reads on it).

#include <string>
#include <utility>

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace windowparts {

inline engine::GameObject* Child(engine::GameObject& parent, std::string name) {
  return engine::GameObject::Create(std::move(name), parent.transform());
}

inline engine::Text* Label(engine::GameObject& parent, std::string name, std::string text = {}) {
  auto* label = Child(parent, std::move(name))->AddComponent<engine::Text>();
  label->text = std::move(text);
  return label;
}

inline engine::Button* LabelledButton(engine::GameObject& parent, std::string name, std::string label) {
  engine::GameObject* object = Child(parent, std::move(name));
  auto* button = object->AddComponent<engine::Button>();
  Label(*object, "Label", std::move(label));
  return button;
}

}  // namespace windowparts
