/*
 * Adds one turn step per frame, so speed 2 makes 120 degrees a second at 60 frames a second.
 */
#include "content/demo/Weapon.h"

#include "platform/content/ContentTypes.h"
#include "platform/core/Transform.h"

void Weapon::Update() {
  transform()->SetLocalRotation(transform()->localRotation() *
                                engine::math::Euler(0.f, static_cast<float>(speed), 0.f));
}

void Weapon::RegisterType() { engine::ComponentTypes::Register<Weapon>("Weapon"); }
