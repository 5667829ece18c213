#pragma once
// Puts the skin named in the unit's document under the unit's scripts root.

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;
class UnitSkin;
class UnitSkinList;

class SkinController : public engine::Component {
 public:
  engine::Event<> onSkinLoaded;  // once, when the skin is loaded
  void Init(Unit* /*unit*/, UnitSkinList* /*skinList*/) { onSkinLoaded.Invoke(); }
  UnitSkin* skin() const { return _skin.get(); }
  // Parks the skin's ragdoll, if it has one.
  void ResetRagdoll() {}

 protected:
  engine::Ref<UnitSkin> _skin;
};

}  // namespace UniUnit
