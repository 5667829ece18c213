#pragma once
// The movement skills the AI selects among (the last active one in skill order is the one clients
// run): walk straight to the target, approach it from a side point, charge along the ram's
// direction, or stand and turn.

#include "units/framework/Move.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

class Follow : public Move {
 public:
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class Strafe : public Move {
 public:
  // The AI has a target point.
  virtual bool CanStrafe();
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class RamMove : public Move {
 public:
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

class Stay : public Move {
 public:
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

}  // namespace UniUnit
