#pragma once
// A static list of the live members of a class: components join when enabled and leave when
// disabled, and others walk the list (units, spawn points, open windows, ...).
//
//   void OnEnable() override { engine::LiveRegistry<SpawnPoint>::Join(this); }
//   void OnDisable() override { engine::LiveRegistry<SpawnPoint>::Leave(this); }

#include <algorithm>
#include <vector>

namespace engine {

template <class T>
class LiveRegistry {
 public:
  static void Join(T* item) {
    auto& list = Items();
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
  static void Leave(T* item) { std::erase(Items(), item); }
  static bool Contains(const T* item) { return std::find(Items().begin(), Items().end(), item) != Items().end(); }
  // In order of joining. Walk a Snapshot() when the walk may make members join or leave.
  static const std::vector<T*>& All() { return Items(); }
  static std::vector<T*> Snapshot() { return Items(); }
  static std::size_t Count() { return Items().size(); }

 private:
  static std::vector<T*>& Items() {
    static std::vector<T*> items;
    return items;
  }
};

}  // namespace engine
