#pragma once
// The movement skills the AI selects among (the last active one in skill order is the one clients
// run): walk straight to the target, approach it from a side point, charge along the ram's
// direction, or stand and turn. Each does its step only while active.

#include "units/framework/Move.h"

namespace engine {
class GameObject;
}

namespace UniUnit {

// Walks or runs straight to the destination. Reads "speed", "offset_radius", "offset_time".
class Follow : public Move {
 public:
  Kind kind() const override { return Kind::Follow; }
  void Init() override;
  void UpdateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// Approaches the destination from a side point that changes every offsetChangeTime seconds.
// Reads the same keys as Follow.
class Strafe : public Move {
 public:
  Kind kind() const override { return Kind::Strafe; }
  // The AI has a target point.
  virtual bool CanStrafe();
  void Init() override;
  void UpdateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

// Charges along the ram's synchronised direction while a ram attack runs. Reads "speed".
class RamMove : public Move {
 public:
  Kind kind() const override { return Kind::Ram; }
  void Init() override;
  void UpdateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;

 protected:
  bool PlansOwnPath() const override { return true; }
};

// Stands and turns: its agent's speed is 0.
class Stay : public Move {
 public:
  Kind kind() const override { return Kind::Stay; }
  void Init() override;
  void UpdateSkill() override;
  Skill* AddNewOfClassTo(engine::GameObject& target) const override;
};

}  // namespace UniUnit
