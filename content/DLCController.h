#pragma once
// The controller that finds an asset-bundle set by its kind. The last one created is the
// class-wide `instance`; subclasses add their own behaviour.

#include <vector>

#include "content/DLCSystem.h"
#include "content/DLCTypes.h"
#include "platform/core/Component.h"

namespace DLC {

class DLCController : public engine::Component {
 public:
  std::vector<engine::Ref<DLCSystem>> dlcList;  // set in the scene
  static inline engine::Ref<DLCController> instance;

  void Awake() override { instance = this; }
  // The first set of the list of that kind, or null.
  DLCSystem* GetDLC(DLC::DLCType type) const;
};

}  // namespace DLC
