/*
 * Keeps a list of avatar objects at the length a test asks for, creating or destroying them at its
 * end.
 */
#pragma once
// Stand-ins for the connected players' avatars, where only their number matters.

#include <vector>

#include "platform/core/GameObject.h"
#include "player/RemotePersonConroller.h"

namespace testsupport {

class PlayerAvatars {
 public:
  void Set(int count) {
    while (static_cast<int>(_avatars.size()) > count) {
      // An avatar destroyed elsewhere leaves an empty Ref, which is only taken off the list.
      if (RemotePersonConroller* avatar = _avatars.back().get()) engine::DestroyImmediate(avatar->gameObject());
      _avatars.pop_back();
    }
    while (static_cast<int>(_avatars.size()) < count) {
      _avatars.emplace_back(engine::GameObject::Create("avatar")->AddComponent<RemotePersonConroller>());
    }
  }

 private:
  std::vector<engine::Ref<RemotePersonConroller>> _avatars;
};

}  // namespace testsupport
