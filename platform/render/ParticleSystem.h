#pragma once
// Particle systems as data: emission, aging and the live particles, which the game reads and
// writes every frame (GetParticles / SetParticles). Nothing is drawn.
//
// Frame hook: the world component "[ParticleSystemWorld]", made on first use and kept across
// scene loads, runs a routine every frame after Update (with the other routines). It steps every
// enabled system by Time::deltaTime() (nothing while the time scale is 0):
//   1. live particles age and move by their velocity; those whose remaining lifetime runs out die
//   2. a playing system emits at its emission rate per second of its duration, up to its maximum
//      count, at its transform's position and along its forward axis at the start speed; a
//      particle emitted in a step ages from the next one
//   3. a looping system starts its duration again; one that is not stops emitting at the end of
//      its duration and stops playing once its last particle has died
// LateUpdate therefore sees this frame's particles, and what it writes is what the next step ages.
// A stopped system without particles, or a disabled one, costs the step nothing and allocates
// nothing.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Renderer.h"

namespace engine {

struct Particle {
  Vector3 position{0.f};
  Vector3 velocity{0.f};
  float remainingLifetime = 0.f;  // seconds; at 0 or below the particle dies
  float startLifetime = 0.f;      // seconds it had when emitted
  std::uint32_t randomSeed = 0;   // fixed for the particle's life
  Color color{1.f, 1.f, 1.f, 1.f};
  float size = 1.f;
};

class ParticleSystem : public Component {
 public:
  // A maximum particle count beyond this is held here: the buffer is made at that size.
  static constexpr int kMaxParticlesLimit = 100000;

  ParticleSystem();
  // The settings only: a copy has no particles and is not playing.
  ParticleSystem(const ParticleSystem& other);

  // Starts emitting from the start of its duration (a playing system goes on as it was).
  void Play();
  // Stops emitting; live particles go on to the end of their lifetime. isPlaying is false at once.
  void Stop();
  // Removes every live particle (emission goes on if playing).
  void Clear();
  bool isPlaying() const { return _playing; }
  bool isEmitting() const { return _playing && _emitting; }

  // Plays when it first starts (before its first Update), unless Play or Stop came first.
  bool playOnAwake() const { return _playOnAwake; }
  void SetPlayOnAwake(bool play) { _playOnAwake = play; }

  // Settings; a value that is not finite or out of range is refused with an error line and the
  // setting keeps its value.
  float duration() const { return _duration; }
  void SetDuration(float seconds);  // above 0
  bool loop() const { return _loop; }
  void SetLoop(bool loop) { _loop = loop; }
  float startLifetime() const { return _startLifetime; }
  void SetStartLifetime(float seconds);  // 0 or more
  float startSpeed() const { return _startSpeed; }
  void SetStartSpeed(float speed);
  float startSize() const { return _startSize; }
  void SetStartSize(float size);
  Color startColor() const { return _startColor; }
  void SetStartColor(const Color& color) { _startColor = color; }
  int maxParticles() const { return _maxParticles; }
  void SetMaxParticles(int count);  // 0 to kMaxParticlesLimit (more is held there)
  // Particles per second while emitting.
  float emissionRate() const { return _emissionRate; }
  void SetEmissionRate(float perSecond);  // 0 or more

  int particleCount() const { return static_cast<int>(_particles.size()); }
  // Copies the live particles into `out`, as many as fit, oldest first; returns how many.
  int GetParticles(std::span<Particle> out) const;
  // The live particles become these (at most maxParticles of them, the first ones; those with no
  // remaining lifetime die at once).
  void SetParticles(std::span<const Particle> particles);

  // One step of `seconds` (stages 1 to 3 above); the world calls it every frame.
  void Simulate(float seconds);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Reserve();
  void Emit(int count);
  std::string OwnerName() const;

  float _duration = 5.f;
  bool _loop = true;
  float _startLifetime = 5.f;
  float _startSpeed = 5.f;
  float _startSize = 1.f;
  Color _startColor{1.f, 1.f, 1.f, 1.f};
  int _maxParticles = 1000;
  float _emissionRate = 10.f;
  bool _playOnAwake = true;

  bool _awakePending = true;
  bool _playing = false;
  bool _emitting = false;
  float _time = 0.f;                 // into the current duration
  double _emissionCarry = 0.0;       // fraction of a particle owed to the next step
  std::vector<Particle> _particles;  // oldest first
  std::mt19937 _random;
};

// The renderer of a particle system's particles (its material, as any renderer's).
class ParticleSystemRenderer : public Renderer {};

// The per-frame stepping of every enabled particle system (see the top of this file).
class ParticleSystemWorld final : public Component {
 public:
  // The live world, made when there is none (null without an engine).
  static ParticleSystemWorld* Instance();
  static ParticleSystemWorld* Peek();

  // Steps every enabled system by `seconds`; the per-frame routine calls it.
  void StepAll(float seconds);

  void OnEnable() override;
};

}  // namespace engine
