#pragma once
// The installer of ordinary linked enemies. Server core: a navigation agent under the unit
// and a ZombieAI named after the type (passive units wake at their first hit-point change).
// Server view (dedicated server only): the pose follower and the server's hit colliders.
// Client view: the chosen skin with its animator controller and a health bar.

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "zombies/UnitInstaller.h"

namespace engine {
class RuntimeAnimatorController;
}  // namespace engine

class ZombieInstaller : public UnitInstaller {
 public:
  using UnitInstaller::UnitInstaller;

  void InstallLocal(LinkUnit& unit) override;
  void InstallServer(LinkUnit& unit) override;
  void InstallClient(LinkUnit& unit) override;

  engine::Ref<engine::GameObject> AgentTemplate;
  engine::Ref<engine::GameObject> HPBar;
  engine::Ref<engine::GameObject> ServerColliders;
  engine::Ref<engine::RuntimeAnimatorController> AnimatorController;  // the skins' animator controller

 private:
  void InstallServerCore(LinkUnit& unit);
  void InstallServerView(LinkUnit& unit);
  void InstallClientView(LinkUnit& unit);
};
