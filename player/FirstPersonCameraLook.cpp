#include "player/FirstPersonCameraLook.h"

#include "platform/core/GameObject.h"

float FirstPersonCameraLook::ConvertAngle(float angle) { return angle > 90.f ? angle - 360.f : angle; }

void FirstPersonCameraLook::Awake() {}
void FirstPersonCameraLook::OnEnable() {}
void FirstPersonCameraLook::Start() {}
void FirstPersonCameraLook::Update() {}
void FirstPersonCameraLook::FixedUpdate() {}
void FirstPersonCameraLook::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(PlayerHead);
  map.Remap(headBob.MainCamera);
}
