#pragma once
// Decides where the direction arrow points in a supply-delivery match: once the lobby has closed,
// at the loading area while the local player carries nothing and at the unloading area while he
// carries something. In any other match the arrow stays hidden. Client only.

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

class Arrow3DVisibilityController : public engine::Component {
 public:
  // The first enabled area of the kind in the active scene (inactive objects searched too)
  // becomes the arrow's target; without one the arrow hides, having nothing to point at.
  void SearchLoadingArea();
  void SearchUnloadingArea();

 protected:
  void Start() override;

 private:
  engine::Routine FollowCarriedItems();
};
