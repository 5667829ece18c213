#pragma once
// What a peer adds to the older enemies' body templates as they are made. A client dresses them
// with what only its screen shows (the alert mark over the head); the program fills the hook on
// clients at start-up, before the first skin file is read. A server leaves it empty, and its
// bodies carry nothing of the screen.

#include <functional>

namespace engine {
class GameObject;
}  // namespace engine

class EnemyTemplateDressing {
 public:
  EnemyTemplateDressing() = delete;

  using Dress = std::function<void(engine::GameObject& body)>;

  // Empty: the templates stay as the skin files make them.
  static void Set(Dress dress);
  // Dresses one body template; called as each is made or first looked up.
  static void Apply(engine::GameObject& body);
};
