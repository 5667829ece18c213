#pragma once
// A small pool of frozen rigid-body capsules beside the unit pool.

#include <deque>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

class UnitsRigidbodyPull : public engine::Component {
 public:
  static UnitsRigidbodyPull* Instanse();

  // The oldest idle object, activated, or a new one.
  engine::Transform* GetRigidbodyObject();
  // Parks the object, inactive, until it is handed out again.
  void ReturnRigidbodyObject(engine::Transform* oldObject);

  static constexpr int kLayer = 16;

 private:
  std::deque<engine::Ref<engine::Transform>> _queue;
};
