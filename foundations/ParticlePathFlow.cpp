/*
 * Places the live particles of a system on a path, and selects which flow and path to use. The
 * controller finds an item by particle type, writes the requested path into its flow and then
 * starts or stops emission there. In LateUpdate the flow copies the live particles into its
 * buffer, overwrites their positions and writes them back. Each position is computed afresh from
 * the particle's age, velocity and seed, so the flow carries no progress per particle from one
 * frame to the next.
 */
#include "foundations/ParticlePathFlow.h"

#include <cmath>
#include <span>

#include "foundations/AppUtilities.h"
#include "platform/core/Debug.h"

void ParticlePathFlow::OnEnable() {
  int capacity = 0;
  if (engine::ParticleSystem* system = particleSystem.get()) capacity = system->maxParticles();
  // The buffer is sized to the system's maximum up front; without a system it stays empty, and
  // LateUpdate grows it once there is one.
  _particleArray.assign(static_cast<std::size_t>(capacity), engine::Particle{});
  StopEmit();
}

bool ParticlePathFlow::HasParts(bool needPath) {
  Missing missing = Missing::None;
  if (!particleSystem) {
    missing = Missing::ParticleSystem;
  } else if (needPath && !pathComp) {
    // A flow may wait for its path until the controller picks one; it only misses one while
    // there are particles to place.
    if (particleSystem->particleCount() == 0) return false;
    missing = Missing::Path;
  }
  if (missing != _reported && missing != Missing::None) {
    engine::Debug::LogError(engine::Format("ParticlePathFlow {0} has no {1}", gameObject()->name(),
                                           missing == Missing::ParticleSystem ? "particle system" : "path"),
                            this);
  }
  // A check that did not ask for the path can't tell whether it is back, so its success leaves the
  // last report standing; clearing it here would make a missing path be logged again after each
  // StartEmit or StopEmit.
  if (missing != Missing::None || needPath) _reported = missing;
  return missing == Missing::None;
}

void ParticlePathFlow::StopEmit() {
  if (!HasParts(false)) return;
  particleSystem->Stop();
}

void ParticlePathFlow::StartEmit(float lifeTime) {
  StopEmit();
  if (!HasParts(false)) return;
  engine::ParticleSystem* system = particleSystem.get();
  // A system still playing keeps the duration and start lifetime it already has, and `lifeTime`
  // goes unused for that call.
  if (!system->isPlaying()) {
    system->SetDuration(lifeTime);
    system->SetStartLifetime(lifeTime);
  }
  system->Play();
}

float ParticlePathFlow::GetRandom01(std::uint32_t seed, std::uint32_t converter) {
  if (converter == 0) return 0.f;
  // The remainder is below the converter, so seed 250 with converter 100 gives 50 / 100 = 0.5.
  return static_cast<float>(seed % converter) / static_cast<float>(converter);
}

void ParticlePathFlow::LateUpdate() {
  if (!HasParts(true)) return;
  engine::ParticleSystem* system = particleSystem.get();
  ParticleFlow::PathComp* path = pathComp.get();

  if (_particleArray.empty() || updatePath) path->UpdatePath();
  // A maximum raised since the flow was enabled: the buffer follows, or the particles beyond it
  // would be lost when they are written back.
  if (_particleArray.size() < static_cast<std::size_t>(system->maxParticles())) {
    _particleArray.resize(static_cast<std::size_t>(system->maxParticles()));
  }

  _numParticles = system->GetParticles(_particleArray);
  const float total = path->TotalDistance();
  for (int i = 0; i < _numParticles; ++i) {
    engine::Particle& particle = _particleArray[static_cast<std::size_t>(i)];
    const float s = static_cast<float>(particle.randomSeed);
    float d = 0.f;
    if (particleMovingDependency == ParticleMovingDependency::Lifetime) {
      // The age as a fraction of the lifetime: 1 s left of 4 s gives 0.75. With random starts a
      // seed of 150 adds 0.5, and the wrap turns 1.25 into 0.25. A start lifetime of 0 counts as
      // age 0, which avoids a division by zero.
      float u = particle.startLifetime > 0.f ? 1.f - particle.remainingLifetime / particle.startLifetime : 0.f;
      if (hasRandomStartingPoints) u = std::fmod(u + std::fmod(s, 100.f) / 100.f, 1.f);
      d = u * total;
    } else {
      // The distance is age times present speed, so that speed counts for the whole age: 3 s at 4
      // units per second is 12, which wraps to 2 on a path of length 10.
      d = (particle.startLifetime - particle.remainingLifetime) * glm::length(particle.velocity);
      if (hasRandomStartingPoints) d += std::fmod(s, 100.f) / 100.f * total;
      // A path of no length has one place to be.
      d = total > 0.f ? std::fmod(d, total) : 0.f;
    }
    ParticleFlow::PathPoint at = path->GetPathPoint(d);

    engine::Vector2 offset{0.f, 0.f};
    // Angle and radius both come from the seed, so a particle keeps its place across the path for
    // its whole flight; with a width of 2, seed 200 gives angle 200 and a factor of 50 / 150 * 2,
    // about 0.67.
    if (pathWidth > 0.f)
      offset = AppUtilities::AngleToVector2D(std::fmod(s, 360.f)) * (std::fmod(s, 150.f) / 150.f * pathWidth);
    particle.position = at.point + at.right * offset.x + at.up * offset.y;
  }
  // Only the entries filled this frame go back; the rest of the buffer holds blank or earlier
  // particles.
  system->SetParticles(
      std::span<const engine::Particle>(_particleArray.data(), static_cast<std::size_t>(_numParticles)));
}

void ParticlePathFlow::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(particleSystem);
  map.Remap(pathComp);
}

ParticlePathFlow* ParticlePathFlowController::FlowOf(ParticlePathFlowItem& item) {
  ParticlePathFlow* flow = item.particlePathFlow.get();
  if (flow == nullptr) {
    engine::Debug::LogError(engine::Format("ParticlePathFlowController {0}: a {1} item has no flow",
                                           gameObject()->name(), static_cast<int>(item.type)),
                            this);
  }
  return flow;
}

ParticlePathFlowController::ParticlePathFlowItem* ParticlePathFlowController::GetParticleFlowItem(
    ParticleType particleType, ParticlePathType pathType) {
  for (ParticlePathFlowItem& item : particlePathFlowList) {
    if (item.type != particleType) continue;
    for (const ParticlePathItem& entry : item.pathList) {
      if (entry.type != pathType) continue;
      // Showing and hiding both pass through here, so either one switches the flow to the
      // requested path, and particles still alive are placed on that path at the next LateUpdate.
      if (ParticlePathFlow* flow = FlowOf(item)) flow->pathComp = entry.comp;
      return &item;
    }
    return nullptr;
  }
  return nullptr;
}

void ParticlePathFlowController::ShowParticles(ParticleType particleType, ParticlePathType pathType, float lifeTime) {
  ParticlePathFlowItem* item = GetParticleFlowItem(particleType, pathType);
  if (item == nullptr) return;
  // Read directly and not through FlowOf, because the lookup above has already logged a missing
  // flow.
  if (ParticlePathFlow* flow = item->particlePathFlow.get()) flow->StartEmit(lifeTime);
}

void ParticlePathFlowController::HideParticles(ParticleType particleType, ParticlePathType pathType) {
  ParticlePathFlowItem* item = GetParticleFlowItem(particleType, pathType);
  if (item == nullptr) return;
  if (ParticlePathFlow* flow = item->particlePathFlow.get()) flow->StopEmit();
}

void ParticlePathFlowController::HideAllParticles() {
  for (ParticlePathFlowItem& item : particlePathFlowList) {
    // An item without a flow is logged and skipped, so the remaining flows are still stopped.
    if (ParticlePathFlow* flow = FlowOf(item)) flow->StopEmit();
  }
}

void ParticlePathFlowController::RemapReferences(const engine::ObjectRemap& map) {
  for (ParticlePathFlowItem& item : particlePathFlowList) {
    map.Remap(item.particlePathFlow);
    for (ParticlePathItem& entry : item.pathList) map.Remap(entry.comp);
  }
}
