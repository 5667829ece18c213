#pragma once
// A place of a level where a player does something by standing in it. The local player's
// client notices that it stands in an area and asks for the area's action (at most once per
// ActionCooldown seconds per area); the server runs the action for the sending player. An area
// sits on a networked object: the request names it by its network identity.
//
// A kind of area derives from AbstractAreaOf<Kind>, which keeps the enabled areas of that kind:
//
//   class SupplyLoadingArea : public AbstractAreaOf<SupplyLoadingArea> {
//     void ActionFromClientInServer(engine::NetworkIdentity& player) override;
//   };
//   if (auto* area = SupplyLoadingArea::FindNearbyArea(*transform())) area->ActionFromClient();

#include <limits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace engine {
class NetworkIdentity;
}

class AbstractArea : public engine::Component {
 public:
  // What the server allows beyond the radius for a player's reported position, which lags
  // behind the client's by up to a send interval of running.
  static constexpr float kServerRadiusTolerance = 1.5f;

  // The client's request of an action, as the game's network commands send it. Unset (match
  // play alone, tests): the request is dropped with a warning.
  static inline void (*SendActionInArea)(AbstractArea& area) = nullptr;

  // The area's visible marker and its reach.
  engine::Ref<engine::GameObject> Visual;
  float Radius = 2.2f;
  // Least seconds between two requests from this client.
  float ActionCooldown = 1.f;

  // Client: requests the action when the cooldown has passed since the last request.
  void ActionFromClient();
  // Server: the action for the player whose networked player object is `player`.
  virtual void ActionFromClientInServer(engine::NetworkIdentity& player) = 0;

  // The marker shown or hidden.
  bool Visible() const;
  void SetVisible(bool visible);
  // Strictly inside the radius.
  bool Contains(const engine::Vector3& position) const;
  // Inside the radius with the server's tolerance: where the server lets a request count.
  bool ContainsForServer(const engine::Vector3& position) const;

 private:
  // The first request is never held back.
  float _lastTimeAction = -std::numeric_limits<float>::infinity();
};

template <class T>
class AbstractAreaOf : public AbstractArea {
 public:
  // The enabled areas of this kind, in the order they were enabled.
  static const std::vector<T*>& All() { return engine::LiveRegistry<T>::All(); }

  // The first area of this kind whose position is strictly closer to the player than its radius.
  static T* FindNearbyArea(const engine::Transform& player) {
    const engine::Vector3 at = player.position();
    for (T* area : All()) {
      if (area->Contains(at)) return area;
    }
    return nullptr;
  }

 protected:
  void OnEnable() override { engine::LiveRegistry<T>::Join(static_cast<T*>(this)); }
  void OnDisable() override { engine::LiveRegistry<T>::Leave(static_cast<T*>(this)); }
};
