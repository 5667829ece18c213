#include "platform/physics/detail/RayTest.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

namespace engine::physics_detail {

namespace {

// Direction components below this (of a unit vector) count as parallel to an axis or a plane.
constexpr btScalar kParallel = 1e-12f;

// Where the ray `from` + s `direction` (a unit vector, s in metres) enters the sphere around
// `center`; false when it misses or starts inside.
bool SphereEntry(const btVector3& from, const btVector3& direction, const btVector3& center, btScalar radius,
                 btScalar& s) {
  btVector3 m = from - center;
  btScalar c = m.length2() - radius * radius;
  if (c <= 0.f) return false;
  btScalar b = m.dot(direction);
  if (b >= 0.f) return false;
  // From the ray's nearest approach rather than from b² - c, which cancels for a small sphere
  // far away.
  btVector3 offset = m - b * direction;
  btScalar h2 = radius * radius - offset.length2();
  if (h2 < 0.f) return false;
  // The nearer root as c over the farther one, which does not cancel.
  s = c / (-b + std::sqrt(h2));
  return true;
}

// The box of `half` extents around the origin, between the planes of its faces, axis by axis: the
// segment enters it where it has entered all three slabs. One that starts inside enters at 0 or
// before.
bool BoxEntry(const btVector3& half, const btVector3& from, const btVector3& to, btScalar& fraction,
              btVector3& normal) {
  btVector3 d = to - from;
  btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.f) {
      if (std::abs(from[i]) > half[i]) return false;
      continue;
    }
    btScalar near = (-half[i] - from[i]) / d[i];
    btScalar far = (half[i] - from[i]) / d[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      axis = i;
    }
    exit = std::min(exit, far);
  }
  if (axis < 0 || enter > exit || enter <= 0.f || enter > 1.f) return false;
  fraction = enter;
  normal.setZero();
  normal[axis] = d[axis] > 0.f ? -1.f : 1.f;
  return true;
}

bool SphereShapeEntry(btScalar radius, const btVector3& from, const btVector3& to, btScalar& fraction,
                      btVector3& normal) {
  btVector3 d = to - from;
  btScalar length = d.length();
  if (length == 0.f) return false;
  btVector3 direction = d / length;
  btScalar s = 0.f;
  if (!SphereEntry(from, direction, btVector3(0, 0, 0), radius, s) || s > length) return false;
  fraction = s / length;
  normal = (from + direction * s).normalized();
  return true;
}

// The capsule is the segment of `halfHeight` either side of the origin along `axis`, grown by
// `radius`: its entry is the first of the side's (within the segment) and the end spheres'.
bool CapsuleEntry(int axis, btScalar halfHeight, btScalar radius, const btVector3& from, const btVector3& to,
                  btScalar& fraction, btVector3& normal) {
  btVector3 d = to - from;
  btScalar length = d.length();
  if (length == 0.f) return false;
  btVector3 direction = d / length;
  btVector3 nearest(0, 0, 0);
  nearest[axis] = std::clamp(from[axis], -halfHeight, halfHeight);
  if ((from - nearest).length2() <= radius * radius) return false;  // starts inside

  btScalar best = BT_LARGE_FLOAT;
  // The side: the ray and the axis seen along the axis.
  btVector3 m = from, u = direction;
  m[axis] = 0.f;
  u[axis] = 0.f;
  btScalar a = u.length2();
  btScalar c = m.length2() - radius * radius;
  btScalar b = m.dot(u);
  if (a > kParallel && c > 0.f && b < 0.f) {
    btVector3 offset = m - (b / a) * u;
    btScalar h2 = radius * radius - offset.length2();
    if (h2 >= 0.f) {
      btScalar s = c / (-b + std::sqrt(a * h2));
      if (std::abs(from[axis] + s * direction[axis]) <= halfHeight) best = s;
    }
  }
  for (btScalar end : {-halfHeight, halfHeight}) {
    btVector3 center(0, 0, 0);
    center[axis] = end;
    btScalar s = 0.f;
    if (SphereEntry(from, direction, center, radius, s) && s < best) best = s;
  }
  if (best > length) return false;
  fraction = best / length;
  btVector3 point = from + direction * best;
  btVector3 onAxis(0, 0, 0);
  onAxis[axis] = std::clamp(point[axis], -halfHeight, halfHeight);
  normal = (point - onAxis).normalized();
  return true;
}

bool HasClosedForm(const btCollisionShape& shape) {
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
    case SPHERE_SHAPE_PROXYTYPE:
    case CAPSULE_SHAPE_PROXYTYPE:
      return true;
    default:
      return false;
  }
}

// Where the segment from `from` to `to` (in the shape's space) first enters the shape, as a
// fraction of it, and the outward normal there; false when it misses or starts inside.
bool RayEnters(const btCollisionShape& shape, const btVector3& from, const btVector3& to, btScalar& fraction,
               btVector3& normal) {
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      // The support Bullet casts against: the box with its margin, corners and all.
      return BoxEntry(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), from, to, fraction, normal);
    case SPHERE_SHAPE_PROXYTYPE:
      return SphereShapeEntry(static_cast<const btSphereShape&>(shape).getRadius(), from, to, fraction, normal);
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      return CapsuleEntry(capsule.getUpAxis(), capsule.getHalfHeight(), capsule.getRadius(), from, to, fraction,
                          normal);
    }
    default:
      return false;
  }
}

// What btCollisionWorld::rayTest's own broadphase callback does, object by object.
class RayWalk final : public btBroadphaseRayCallback {
 public:
  RayWalk(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result)
      : _from(from), _to(to), _result(result) {
    _fromTrans.setIdentity();
    _fromTrans.setOrigin(from);
    _toTrans.setIdentity();
    _toTrans.setOrigin(to);
    btVector3 direction = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = direction[i] == 0.f ? BT_LARGE_FLOAT : 1.f / direction[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.f;
    }
    m_lambda_max = direction.dot(to - from);
    _length = m_lambda_max;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    // Nothing comes nearer than a hit at the start.
    if (_result.m_closestHitFraction == 0.f) return false;
    // The object's own handle is the proxy: an object the filter turns down is not read.
    if (!_result.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const btCollisionShape* shape = object->getCollisionShape();
    const btTransform& pose = object->getWorldTransform();
    if (HasClosedForm(*shape)) {
      ClosedForm(*object, *shape, pose, nullptr);
    } else if (shape->isCompound()) {
      Compound(*object, *static_cast<const btCompoundShape*>(shape), pose);
    } else {
      btCollisionWorld::rayTestSingle(_fromTrans, _toTrans, object, shape, pose, _result);
    }
    // A callback that keeps only the nearest hit lowers its fraction with each hit: boxes the ray
    // enters beyond it hold nothing nearer, and the walk leaves them out. The slack covers the
    // rounding of the box test, so a nearer shape, or one as near (which would not replace the
    // hit), is never left out. A callback of every hit keeps its fraction at 1.
    const btScalar reach = _result.m_closestHitFraction * _length * (1.f + kReachSlack) + kReachSlack;
    if (reach < m_lambda_max) m_lambda_max = reach;
    return true;
  }

 private:
  // Bullet's convex path reports only a hit nearer than the nearest so far.
  void ClosedForm(const btCollisionObject& object, const btCollisionShape& shape, const btTransform& pose,
                  btCollisionWorld::LocalShapeInfo* part) {
    btScalar fraction = 0.f;
    btVector3 normal;
    if (!RayEnters(shape, pose.invXform(_from), pose.invXform(_to), fraction, normal)) return;
    if (!(fraction < _result.m_closestHitFraction)) return;
    btCollisionWorld::LocalRayResult hit(&object, part, pose.getBasis() * normal, fraction);
    _result.addSingleResult(hit, true);
  }

  // A compound's children in the order Bullet visits them: through the compound's own tree when
  // it has one (as btDbvt::rayTest walks it), else in turn.
  void Compound(const btCollisionObject& object, const btCompoundShape& compound, const btTransform& pose) {
    const btDbvt* tree = compound.getDynamicAabbTree();
    if (tree == nullptr) {
      for (int i = 0; i < compound.getNumChildShapes(); ++i) Child(object, compound, pose, i);
      return;
    }
    if (tree->m_root == nullptr) return;
    btVector3 from = pose.inverseTimes(_fromTrans).getOrigin();
    btVector3 to = pose.inverseTimes(_toTrans).getOrigin();
    btVector3 direction = (to - from).normalized();
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
      inverse[i] = direction[i] == 0.f ? BT_LARGE_FLOAT : 1.f / direction[i];
      signs[i] = inverse[i] < 0.f;
    }
    btScalar reach = direction.dot(to - from);
    _stack.assign(1, tree->m_root);
    btVector3 bounds[2];
    while (!_stack.empty()) {
      const btDbvtNode* node = _stack.back();
      _stack.pop_back();
      bounds[0] = node->volume.Mins();
      bounds[1] = node->volume.Maxs();
      btScalar tmin = 1.f;
      if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0.f, reach)) continue;
      if (node->isinternal()) {
        _stack.push_back(node->childs[0]);
        _stack.push_back(node->childs[1]);
      } else {
        Child(object, compound, pose, node->dataAsInt);
      }
    }
  }

  void Child(const btCollisionObject& object, const btCompoundShape& compound, const btTransform& pose, int index) {
    const btCollisionShape* shape = compound.getChildShape(index);
    btTransform childPose = pose * compound.getChildTransform(index);
    btCollisionWorld::LocalShapeInfo part{-1, index};
    if (HasClosedForm(*shape)) {
      ClosedForm(object, *shape, childPose, &part);
      return;
    }
    // Bullet names a compound's child by its index, unless the child's own test names a part.
    struct Named final : btCollisionWorld::RayResultCallback {
      Named(btCollisionWorld::RayResultCallback& user, int index) : user(user), part{-1, index} {
        m_closestHitFraction = user.m_closestHitFraction;
        m_flags = user.m_flags;
      }
      bool needsCollision(btBroadphaseProxy* proxy) const override { return user.needsCollision(proxy); }
      btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normalInWorldSpace) override {
        if (hit.m_localShapeInfo == nullptr) hit.m_localShapeInfo = &part;
        btScalar result = user.addSingleResult(hit, normalInWorldSpace);
        m_closestHitFraction = user.m_closestHitFraction;
        return result;
      }
      btCollisionWorld::RayResultCallback& user;
      btCollisionWorld::LocalShapeInfo part;
    } named(_result, index);
    btCollisionObjectWrapper wrapper(nullptr, shape, &object, childPose, -1, index);
    btCollisionWorld::rayTestSingleInternal(_fromTrans, _toTrans, &wrapper, named);
  }

  // Relative and in metres: far more than the box test's rounding, far less than a shape.
  static constexpr btScalar kReachSlack = 1e-4f;

  btVector3 _from, _to;
  btScalar _length = 0.f;
  btTransform _fromTrans, _toTrans;
  btCollisionWorld::RayResultCallback& _result;
  std::vector<const btDbvtNode*> _stack;
};

}  // namespace

void RayTest(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& callback) {
  RayWalk walk(from, to, callback);
  broadphase.rayTest(from, to, walk);
}

}  // namespace engine::physics_detail
