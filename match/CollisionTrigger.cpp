#include "match/CollisionTrigger.h"

#include "match/LevelProgressManager.h"
#include "platform/core/GameObject.h"

void CollisionTrigger::EnterServerHandler(engine::NetworkIdentity& /*player*/) {
  // Read before anything a listener does: a listener may destroy this object.
  engine::Ref<engine::GameObject> self(gameObject());
  engine::Ref<LocationStartTrigger> start(GetComponent<LocationStartTrigger>());
  OnEnter.Invoke();
  if (LocationStartTrigger* location = start.get()) location->OnEnter.Invoke();
  if (engine::GameObject* object = self.get()) object->SetActive(false);
}

void CollisionTrigger::ExitServerHandler(engine::NetworkIdentity& /*player*/) {}

void CollisionTrigger::EnterClientHandler() { gameObject()->SetActive(false); }

void CollisionTrigger::ExitClientHandler() {}
