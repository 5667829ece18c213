/*
 * Resolves the synchronised id to a local object and hangs this one under it, unless that would
 * close a loop in the hierarchy.
 */
#include "net/NetworkSpawner.h"

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkIdentity.h"

void NetworkSpawner::OnStartClient() {
  engine::NetworkIdentity* parent = netIdentity()->FindLocalObject(_sync.parentNetId);
  if (parent == nullptr) return;
  if (parent->transform()->IsChildOf(transform())) {
    engine::Debug::LogWarning(
        engine::Format("NetworkSpawner {0}: parent net id {1} is this object or below it; it stays where it is",
                       gameObject()->name(), _sync.parentNetId),
        this);
    return;
  }
  transform()->SetParent(parent->transform());
  // Set after the parenting, because a local scale is measured against the parent.
  transform()->SetLocalScale(engine::Vector3(1.f));
}
