#pragma once
// Placed in a scene: starts the document load of every listed component unit type once, before
// its first frame, in list order and without waiting for any.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace UniUnit {

class UnitType;

class UnitCfgLoader : public engine::Component {
 public:
  std::vector<engine::Ref<UnitType>> unitTypeList;

  void Start() override;
};

}  // namespace UniUnit
