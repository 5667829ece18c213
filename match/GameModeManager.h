#pragma once
// Sets up a level scene on clients and the dedicated server alike: keeps the arrangement the
// match selection names (or the first one), removes the others, hands the selected scenario to
// the kept one, makes the global state object, and then numbers every networked object of its
// hierarchy, so that all peers give the same scene objects the same scene ids.

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

class GameModeManager : public engine::Component {
 public:
  // Depth-first pre-order over `root` and its descendants (inactive ones included): the first
  // T of each object that has one.
  template <class T>
  static std::vector<T*> GetAllChildrensHierarchy(engine::Transform* root) {
    std::vector<T*> found;
    InitializeHierarchy<T>(root, [&found](T* item) { found.push_back(item); });
    return found;
  }
  // The first element of that walk; null when there is none.
  template <class T>
  static T* GetFirstHierarchy(engine::Transform* root) {
    if (root == nullptr) return nullptr;
    if (T* own = root->gameObject()->GetComponent<T>()) return own;
    for (int i = 0; i < root->childCount(); ++i) {
      if (T* found = GetFirstHierarchy<T>(root->GetChild(i))) return found;
    }
    return nullptr;
  }
  // Calls `callback` with each element of that walk, in order.
  template <class T>
  static void InitializeHierarchy(engine::Transform* root, const std::function<void(T*)>& callback) {
    if (root == nullptr) return;
    if (T* own = root->gameObject()->GetComponent<T>()) callback(own);
    for (int i = 0; i < root->childCount(); ++i) InitializeHierarchy<T>(root->GetChild(i), callback);
  }
  // Takes the object out of its hierarchy at once and destroys it.
  static void RepositionNull(engine::Transform* obj);

 protected:
  void Awake() override;
  void Start() override;
};
