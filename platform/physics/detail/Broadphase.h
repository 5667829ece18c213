#pragma once
// Internal to platform/physics: Bullet's broadphase of two trees (the objects that moved lately,
// and the others), told two things by the world that let it skip work whose outcome is known:
//   - the layers the ray test or overlap under way looks for, and whether it counts triggers: a
//     branch of the moving tree with no object on one of them is not walked, since the query's
//     filter would turn down every object in it (the whole tree when none of its objects the query
//     counts is on them; else a copy of that tree holds the layers under each node); the still
//     tree is walked as Bullet does, its branches rarely lacking the layers a query looks for;
//   - that the boxes it updates next belong to a body nothing in the world can pair with: Bullet
//     then does not search the trees for its new pairs, which the pair filter would turn down.
// Queries and pairs come out as they would without it: the branches left are walked in Bullet's
// own order.

#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace engine::physics_detail {

class Broadphase final : public btDbvtBroadphase {
 public:
  // ~0 (every layer): Bullet's own ray test and overlap.
  void SetQueryLayers(int layerMask, bool triggers) {
    _queryLayers = layerMask;
    _queryTriggers = triggers;
  }
  void SetAlone(bool alone) { _alone = alone; }
  // An object's collision filter group (the bit of its layer) changed.
  void LayersChanged() { MovingTreeChanged(); }

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  void resetPool(btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;

 private:
  // A tree node as Bullet has it, with the layers of the objects below it.
  struct Node {
    btVector3 mins, maxs;
    int children[2] = {-1, -1};  // -1: a leaf
    btBroadphaseProxy* proxy = nullptr;
    int layers = 0;
  };

  void MovingTreeChanged() {
    _copied = false;
    _movingLayersKnown = false;
    _queriesSinceChange = 0;
  }
  // The layers of the objects in the moving tree the query under way counts: from Bullet's lists
  // of its objects, which cost less to read than the tree to copy. Besides the moving bodies,
  // triggers stay there: Bullet updates their boxes at every step.
  int MovingLayers();
  // The moving tree into _moving: parents before their children.
  void CopyMovingTree();
  // Whether the query under way may walk the copy of the moving tree (copying it when this query
  // is the one that pays for it), or is better off with Bullet's own walk; false also when the
  // moving tree holds nothing the query counts (`walkMoving` tells which).
  bool UseCopy(bool& walkMoving);

  int _queryLayers = ~0;
  bool _queryTriggers = true;
  bool _alone = false;
  bool _copied = false;
  bool _movingLayersKnown = false;
  int _movingLayers = 0;       // of every object in the moving tree
  int _movingSolidLayers = 0;  // of those that are not triggers
  int _queriesSinceChange = 0;
  std::vector<Node> _moving;
  std::vector<std::pair<const btDbvtNode*, int>> _pending;
  std::vector<int> _stack;
};

// The layers the ray tests and overlaps of its lifetime look for, and whether they count triggers.
class QueryLayers {
 public:
  QueryLayers(Broadphase& broadphase, int layerMask, bool triggers) : _broadphase(broadphase) {
    _broadphase.SetQueryLayers(layerMask, triggers);
  }
  ~QueryLayers() { _broadphase.SetQueryLayers(~0, true); }
  QueryLayers(const QueryLayers&) = delete;
  QueryLayers& operator=(const QueryLayers&) = delete;

 private:
  Broadphase& _broadphase;
};

}  // namespace engine::physics_detail
