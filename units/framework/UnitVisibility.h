#pragma once
// Hides a unit's (or an effect's) renderers and particle effects on a dedicated server, where
// nobody looks at them. The role is taken once, when the component starts (the object's own
// network role when it is spawned, else the units' shared flags), so no frame asks for it again;
// a role that changes later is applied through ApplyRole.

#include "platform/core/Component.h"

namespace UniUnit {

class UnitVisibility : public engine::Component {
 public:
  // Acts only when the server flag differs from the one seen last (false at first): a peer that
  // is not a server shows the renderers, a dedicated server hides them, a host changes nothing.
  // So a client never changes anything.
  void ApplyRole(bool serverMode, bool clientMode);
  // On the parent object when there is one, else on this object: every renderer of the active
  // objects of that subtree on or off, and the object of every particle system of the subtree
  // (inactive ones too) activated or deactivated. The object the walk starts from is never
  // deactivated itself: a particle system there only has its renderer switched.
  void SetRenderers(bool enabled);

  void Start() override;

 private:
  bool _prevServerState = false;
};

}  // namespace UniUnit
