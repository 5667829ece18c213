#pragma once
// Internal to platform/physics: the world's ray test. It is Bullet's own (btCollisionWorld::rayTest:
// the broadphase's walk, each object it finds in its order, the same callbacks), but a ray meets a
// box, a sphere or a capsule, alone or in a compound, in closed form: at the exact entry point,
// with the normal of the surface there. Bullet casts a point at those shapes with its general
// convex cast, an iteration that stops within 1 cm of the surface and, run out of steps beside a
// box, reports a hit that is not there. Other shapes (meshes) keep Bullet's own test.

#include <btBulletCollisionCommon.h>

namespace engine::physics_detail {

void RayTest(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& callback);

}  // namespace engine::physics_detail
