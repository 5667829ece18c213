#include "player/FirstPersonRig.h"

engine::GameObject* FirstPersonRig::CreateTemplate() { return nullptr; }

engine::Transform* FirstPersonRig::Head(const engine::GameObject& rig) { return rig.transform()->Find(kHeadName); }

engine::Transform* FirstPersonRig::Camera(const engine::GameObject& rig) {
  engine::Transform* head = Head(rig);
  return head != nullptr ? head->Find(kCameraName) : nullptr;
}

engine::Transform* FirstPersonRig::WeaponHolder(const engine::GameObject& rig) {
  engine::Transform* camera = Camera(rig);
  return camera != nullptr ? camera->Find(kWeaponHolderName) : nullptr;
}
