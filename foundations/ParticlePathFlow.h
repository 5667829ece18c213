#pragma once
// Particles carried along a path: how coins and experience fly to the player's badge. A flow
// places every live particle of its particle system on its path each frame, from the particle's
// age (or speed) and its random seed; the controller keeps one flow per kind of particle and the
// paths that flow can take.
//
// The placement runs in LateUpdate, after the frame's updates and after the particle systems
// have stepped (platform/render/ParticleSystem.h), so it places this frame's particles.

#include <cstdint>
#include <vector>

#include "foundations/ParticlePath.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/ParticleSystem.h"

enum class ParticleType { Coin = 0, Experience = 1 };

enum class ParticlePathType { FromPlayToBadge = 0, FromTasksToBadge = 1, Other = 2 };

class ParticlePathFlow : public engine::Component {
 public:
  enum class ParticleMovingDependency { Speed = 0, Lifetime = 1 };

  engine::Ref<engine::ParticleSystem> particleSystem;
  engine::Ref<ParticleFlow::PathComp> pathComp;  // the path in use
  bool updatePath = false;                       // build the path again every frame
  bool hasRandomStartingPoints = false;
  float pathWidth = 0.f;  // radius of the spread around the path
  ParticleMovingDependency particleMovingDependency = ParticleMovingDependency::Speed;

  // Stops emission; the particles alive go on to the end of their lifetime.
  void StopEmit();
  // Emission again; a system that is not playing first gets `lifeTime` seconds of duration and of
  // particle lifetime.
  void StartEmit(float lifeTime);
  // A fraction in [0, 1) from a particle's seed; 0 for a converter of 0.
  static float GetRandom01(std::uint32_t seed, std::uint32_t converter);

  void OnEnable() override;
  void LateUpdate() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // False while the flow lacks its particle system, or (with `needPath`) its path; said once until
  // it has them again, and a missing path only while there are particles to place.
  bool HasParts(bool needPath);

  std::vector<engine::Particle> _particleArray;
  int _numParticles = 0;
  enum class Missing { None, ParticleSystem, Path };
  Missing _reported = Missing::None;  // what was last said to be missing
};

class ParticlePathFlowController : public engine::Component {
 public:
  struct ParticlePathItem {
    ParticlePathType type = ParticlePathType::FromPlayToBadge;
    engine::Ref<ParticleFlow::PathComp> comp;
  };
  struct ParticlePathFlowItem {
    ParticleType type = ParticleType::Coin;
    engine::Ref<ParticlePathFlow> particlePathFlow;
    std::vector<ParticlePathItem> pathList;
  };

  std::vector<ParticlePathFlowItem> particlePathFlowList;

  // The first item of `particleType`, with its flow's path set to the entry of `pathType`; null
  // when that first item lists no such path (later items of the type are not looked at) or there
  // is no item of the type.
  ParticlePathFlowItem* GetParticleFlowItem(ParticleType particleType, ParticlePathType pathType);
  void ShowParticles(ParticleType particleType, ParticlePathType pathType, float lifeTime);
  void HideParticles(ParticleType particleType, ParticlePathType pathType);
  void HideAllParticles();

  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // The item's flow, or null with an error line (a list entry whose flow is gone).
  ParticlePathFlow* FlowOf(ParticlePathFlowItem& item);
};
