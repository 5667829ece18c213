/*
 * Advances lists of particles over time. Play, or Start on its behalf, sets a system emitting;
 * Simulate then ages and moves its particles, drops the dead, emits new ones and ends a finished
 * run. Enabled systems sit in a live registry, which the world's per-frame routine walks, calling
 * Simulate on each. Play, SetParticles and OnEnable ask for the world whenever there may be
 * something to step, so it need not exist before then.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/LiveRegistry.h"
#include "platform/core/Routine.h"
#include "platform/core/Singleton.h"

namespace engine {

// The instance id seeds the generator, so systems with different ids draw different particle
// seeds.
ParticleSystem::ParticleSystem() : _random(static_cast<std::uint32_t>(GetInstanceID())) {}

// The members left out take their header defaults. _awakePending is therefore true again, and a
// copy can play on its own first Start even if the source was stopped.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Component(other),
      _duration(other._duration),
      _loop(other._loop),
      _startLifetime(other._startLifetime),
      _startSpeed(other._startSpeed),
      _startSize(other._startSize),
      _startColor(other._startColor),
      _maxParticles(other._maxParticles),
      _emissionRate(other._emissionRate),
      _playOnAwake(other._playOnAwake),
      _random(static_cast<std::uint32_t>(GetInstanceID())) {}

std::string ParticleSystem::OwnerName() const { return gameObject() != nullptr ? gameObject()->name() : std::string(); }

void ParticleSystem::Reserve() {
  // Made once at the maximum, so that emission never allocates.
  if (_particles.capacity() < static_cast<std::size_t>(_maxParticles)) {
    _particles.reserve(static_cast<std::size_t>(_maxParticles));
  }
}

// Restarting after Stop resets the clock and the owed fraction but keeps particles that are still
// alive.
void ParticleSystem::Play() {
  _awakePending = false;
  if (!_playing) {
    _playing = true;
    _emitting = true;
    _time = 0.f;
    _emissionCarry = 0.0;
    Reserve();
  }
  ParticleSystemWorld::Instance();
}

void ParticleSystem::Stop() {
  _awakePending = false;
  _playing = false;
  _emitting = false;
}

void ParticleSystem::Clear() { _particles.clear(); }

// The pending flag is cleared whether or not it plays, so turning playOnAwake on later does not
// start the system.
void ParticleSystem::Start() {
  if (_awakePending && _playOnAwake) Play();
  _awakePending = false;
}

void ParticleSystem::OnEnable() {
  LiveRegistry<ParticleSystem>::Join(this);
  // A system can be enabled with a run or particles left from before, and these need the world to
  // step them.
  if (_playing || !_particles.empty()) ParticleSystemWorld::Instance();
}

void ParticleSystem::OnDisable() { LiveRegistry<ParticleSystem>::Leave(this); }

void ParticleSystem::SetDuration(float seconds) {
  // Written as a negation so that NaN is refused too. Simulate takes the remainder by the
  // duration, which must not be 0.
  if (!(seconds > 0.f) || !std::isfinite(seconds)) {
    Debug::LogError(Format("Particle system {0}: duration {1} refused", OwnerName(), seconds), this);
    return;
  }
  _duration = seconds;
}

void ParticleSystem::SetStartLifetime(float seconds) {
  if (!(seconds >= 0.f) || !std::isfinite(seconds)) {
    Debug::LogError(Format("Particle system {0}: start lifetime {1} refused", OwnerName(), seconds), this);
    return;
  }
  _startLifetime = seconds;
}

void ParticleSystem::SetStartSpeed(float speed) {
  if (!std::isfinite(speed)) {
    Debug::LogError(Format("Particle system {0}: start speed {1} refused", OwnerName(), speed), this);
    return;
  }
  _startSpeed = speed;
}

void ParticleSystem::SetStartSize(float size) {
  if (!std::isfinite(size)) {
    Debug::LogError(Format("Particle system {0}: start size {1} refused", OwnerName(), size), this);
    return;
  }
  _startSize = size;
}

void ParticleSystem::SetMaxParticles(int count) {
  if (count < 0) {
    Debug::LogError(Format("Particle system {0}: maximum particle count {1} refused", OwnerName(), count), this);
    return;
  }
  if (count > kMaxParticlesLimit) {
    Debug::LogWarning(
        Format("Particle system {0}: maximum particle count {1} held at {2}", OwnerName(), count, kMaxParticlesLimit),
        this);
    count = kMaxParticlesLimit;
  }
  _maxParticles = count;
  // Fewer allowed: the newest go, as if they had never been emitted.
  if (_particles.size() > static_cast<std::size_t>(count)) _particles.resize(static_cast<std::size_t>(count));
  // An idle system leaves its buffer as it is until Play or SetParticles needs it.
  if (_playing) Reserve();
}

void ParticleSystem::SetEmissionRate(float perSecond) {
  if (!(perSecond >= 0.f) || !std::isfinite(perSecond)) {
    Debug::LogError(Format("Particle system {0}: emission rate {1} refused", OwnerName(), perSecond), this);
    return;
  }
  _emissionRate = perSecond;
}

int ParticleSystem::GetParticles(std::span<Particle> out) const {
  std::size_t count = std::min(out.size(), _particles.size());
  std::copy_n(_particles.begin(), count, out.begin());
  return static_cast<int>(count);
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
  Reserve();
  _particles.clear();
  for (const Particle& particle : particles) {
    // The limit counts particles kept, not entries read: with a maximum of 2, a dead entry
    // followed by two live ones keeps both live ones.
    if (_particles.size() >= static_cast<std::size_t>(_maxParticles)) break;
    if (particle.remainingLifetime > 0.f) _particles.push_back(particle);
  }
  if (!_particles.empty()) ParticleSystemWorld::Instance();
}

// Does not check the maximum itself: Simulate passes at most the room left. One batch shares a
// single position and velocity, read once from the transform.
void ParticleSystem::Emit(int count) {
  const Transform* t = transform();
  Vector3 position = t->position();
  Vector3 velocity = t->forward() * _startSpeed;
  for (int i = 0; i < count; ++i) {
    Particle particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.remainingLifetime = _startLifetime;
    particle.startLifetime = _startLifetime;
    particle.randomSeed = static_cast<std::uint32_t>(_random());
    particle.color = _startColor;
    particle.size = _startSize;
    _particles.push_back(particle);
  }
}

void ParticleSystem::Simulate(float seconds) {
  // A stopped system still passes here while it has particles, so they can live out their time.
  if (!_playing && _particles.empty()) return;
  if (!(seconds > 0.f) || !std::isfinite(seconds)) return;

  for (Particle& particle : _particles) {
    particle.remainingLifetime -= seconds;
    particle.position += particle.velocity * seconds;
  }
  // Dead particles go before emission, so their places are free in this same step. The order of
  // the rest is kept.
  std::erase_if(_particles, [](const Particle& particle) { return !(particle.remainingLifetime > 0.f); });

  if (_playing && _emitting) {
    // A system that does not loop emits only for what is left of its duration: at 4.5 of 5
    // seconds, a step of 0.75 emits for 0.5.
    float emitting = _loop ? seconds : std::min(seconds, _duration - _time);
    _time += seconds;
    if (_loop) {
      // Keeps the overshoot rather than starting at 0: 4.5 plus 0.75 with a duration of 5 gives
      // 0.25.
      _time = std::fmod(_time, _duration);
    } else if (_time >= _duration) {
      _emitting = false;
    }
    // Only whole particles can be emitted, so the fraction waits. At 10 per second and steps of
    // 0.25, 2.5 are due: 2 are emitted, then 3 in the next step.
    _emissionCarry += static_cast<double>(_emissionRate) * std::max(emitting, 0.f);
    double whole = std::floor(_emissionCarry);
    _emissionCarry -= whole;
    // Particles beyond the maximum are not owed later: they are never emitted.
    std::size_t room =
        static_cast<std::size_t>(_maxParticles) - std::min(_particles.size(), static_cast<std::size_t>(_maxParticles));
    // Compared as doubles before the cast, because a huge rate or step could give a count beyond
    // the int range.
    int count = whole >= static_cast<double>(room) ? static_cast<int>(room) : static_cast<int>(whole);
    if (count > 0) Emit(count);
  }
  // Comes after emission, so particles emitted in the last step keep the system playing until they
  // die.
  if (_playing && !_emitting && _particles.empty()) _playing = false;
}

// Callers in this class ignore the result, so Play without an engine still sets its state;
// Simulate can then be called directly.
ParticleSystemWorld* ParticleSystemWorld::Instance() {
  // Without an engine there is no scene to hold a world.
  if (Engine::TryCurrent() == nullptr) return nullptr;
  return Singleton<ParticleSystemWorld>::Get({.persistent = true});
}

ParticleSystemWorld* ParticleSystemWorld::Peek() { return Singleton<ParticleSystemWorld>::Peek(); }

void ParticleSystemWorld::StepAll(float seconds) {
  // Simulate calls no game code, so the list cannot change under the walk.
  for (ParticleSystem* system : LiveRegistry<ParticleSystem>::All()) system->Simulate(seconds);
}

void ParticleSystemWorld::OnEnable() {
  // Delta time is read inside the lambda, afresh for each step, not once when the routine starts.
  StartRoutine(EachFrame([this] { StepAll(Time::deltaTime()); }));
}

}  // namespace engine
