#pragma once
// A receiver of one person's changes, called by that person's observer. The names are those of
// the avatar's network commands, which are at the same time its view members; here they are
// plain local calls. A view never reads the state itself.

#include <optional>
#include <string>

#include "platform/core/Math.h"

class IPersonView {
 public:
  virtual ~IPersonView() = default;

  virtual void CmdWeaponChanged(int weaponIndex) = 0;
  virtual void CmdAutoShooting(bool state) = 0;
  virtual void CmdSpin(bool state) = 0;
  virtual void CmdAtack() = 0;
  virtual void CmdReload() = 0;
  virtual void CmdSetPosition(engine::Vector3 position) = 0;
  virtual void CmdSetTarget(engine::Vector3 target) = 0;
  virtual void CmdSetCrouching(bool state) = 0;
  virtual void CmdSetHealth(int state) = 0;
  virtual void CmdSetArmor(int state) = 0;
  virtual void CmdDisplayName(const std::optional<std::string>& name) = 0;
};
