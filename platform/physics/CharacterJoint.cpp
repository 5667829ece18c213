/*
 * Passes the joint's reference to its connected body through an object remap.
 */
#include "platform/physics/CharacterJoint.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

void CharacterJoint::RemapReferences(const ObjectRemap& map) { map.Remap(connectedBody); }

}  // namespace engine
