#include "player/FirstPersonController.h"

bool FirstPersonController::CanStand() const { return true; }

void FirstPersonController::Awake() {}
void FirstPersonController::Start() {}
void FirstPersonController::Update() {}
void FirstPersonController::FixedUpdate() {}
void FirstPersonController::OnDestroy() {}
void FirstPersonController::OnControllerColliderHit(const engine::ControllerColliderHit& /*hit*/) {}
void FirstPersonController::ApplyCarriedItems(int /*count*/) {}
