#pragma once
// What the shop windows' templates and starts share: the window's template root, showing parts,
// and the back button.

#include "foundations/MainSoundManager.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/WindowParts.h"
#include "seams/AbstractDialog.h"

namespace shopwindows {

// A window's template: a backdrop that covers the screen and the window's component, tagged
// with its name.
template <class Window>
Window* NewWindow(const char* name) {
  engine::GameObject* root = engine::GameObject::CreateTemplate(name);
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<Window>();
  window->windowTag = name;
  return window;
}

inline void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}
inline void SetShown(const engine::Ref<engine::Button>& button, bool shown) {
  if (button) button->gameObject()->SetActive(shown);
}

// The back button plays the small click and runs the window's back action.
inline void BackOnClick(const engine::Ref<engine::Button>& button, AbstractDialog* window) {
  if (!button) return;
  engine::Ref<AbstractDialog> self(window);
  button->onClick.AddListener([self] {
    if (!self) return;
    MainSoundManager::PlayUI("ButtonClick_Small");
    self->Back();
  });
}

}  // namespace shopwindows
