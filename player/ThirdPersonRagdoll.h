#pragma once
// The ragdoll switch of a third-person body, as the body's view uses it: record the bones once,
// then switch between animation and ragdoll. The character ragdoll of the enemies' layer
// (RagdollZombie) derives from it, so that a player's body finds it among its children without
// this layer knowing the enemies.

#include "platform/core/Component.h"

class ThirdPersonRagdoll : public engine::Component {
 public:
  // Records the skeleton's bones (called once, when the body's view starts).
  virtual void InitializeBones() = 0;
  // Animation off, ragdoll on.
  virtual void RagdollEnable() = 0;
  // Ragdoll off, animation on again.
  virtual void RagdollDisable() = 0;

 protected:
  ThirdPersonRagdoll() = default;
  ThirdPersonRagdoll(const ThirdPersonRagdoll&) = default;
};
