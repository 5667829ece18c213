#pragma once
// The weapon model a third-person body holds: another player's body or an allied soldier. It deals
// no damage; it shows and plays what others see and hear of a shot (pose and pitch on the body's
// animator, muzzle flash, shot sound, tracers, impact effects by surface, tinted blood, casings,
// projectiles and thrown grenades, automatic fire at the weapon's rate, a minigun's barrel spin),
// from the same definitions as the first-person weapons (WeaponSettings, WeaponComponents).
//
// Tracers, impacts and casings follow the Performance switches ThirdPersonTracer,
// ThirdPersonImpact and ThirdPersonWeaponCasing; with tracers and impacts both off no ray is cast
// (the dedicated server turns all three off).
//
// Arrangement: the ThirdPersonAnimator sits on a parent of the weapon; the weapons of one body are
// siblings, and enabling one hides the others.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/render/Material.h"
#include "player/WeaponComponentsLoader.h"
#include "player/WeaponSettings.h"

class ThirdPersonAnimator;

class ThirdPersonWeaponController : public engine::Component {
 public:
  // The pose sent to the animator as "WeaponType_int".
  enum class WeaponViewType {
    NotWeapon = 0,
    HandGun = 1,
    Auto1 = 2,
    Auto2 = 3,
    Shootgun = 4,
    Rifle1 = 5,
    Rifle2 = 6,
    SubMashineGun = 7,
    RPG = 8,
    MashineGun = 9,
    Melee = 10,
    Granade = 11,
  };

  // Every layer but the player's, the unit bodies' and their equipment: what first-person shots hit.
  static constexpr int playerLayerMask = engine::LayerMasks::kPlayerShot;
  // Barrel spin: full speed in degrees per frame, and how fast it gets there or back per second.
  static constexpr float kMaxBarrelSpeed = 720.f;
  static constexpr float kBarrelAcceleration = 30.f;
  static constexpr float kTracerWidth = 0.04f;

  ThirdPersonWeaponController() = default;
  ThirdPersonWeaponController(const ThirdPersonWeaponController& other);

  WeaponViewType Type = WeaponViewType::NotWeapon;
  int WeaponID = 0;
  engine::Ref<::WeaponSettings> WeaponSettings;
  // Keeps a definition alive that was made for this weapon alone (a data asset's own copy).
  std::shared_ptr<::WeaponSettings> OwnedSettings;
  engine::Ref<::WeaponComponentsLoader> WeaponComponentsLoader;
  std::shared_ptr<engine::Material> BulletTracer;
  engine::Ref<engine::Transform> MinigunBarrel;
  // The barrel should spin; set by the views.
  bool Spin = false;

  // Records of the definition; a weapon without one reads the defaults of a new definition.
  const ::WeaponSettings::MeleeSettingsData& MeleeSettings() const;
  const ::WeaponSettings::ShootSettingsData& ShootSettings() const;
  const ::WeaponSettings::ReloadSettingsData& ReloadSettings() const;
  const ::WeaponSettings::ImpactTagsData& ImpactTags() const;
  const ::WeaponSettings::PrefabsData& Prefabs() const;
  const ::WeaponSettings::AudioClipsData& AudioClips() const;
  // The visual parts (cloned by the loader on first use); null without a loader or template.
  ::WeaponComponents* Components() const;
  ::WeaponComponents* Spawnpoints() const { return Components(); }
  // The body's automatic fire is on.
  bool isFire();

  // Turns the body's pitch towards a world point.
  void Aim(const engine::Vector3& target);
  // One shot (or pellet burst, projectile, throw) towards a world point.
  void SingleShoot(const engine::Vector3& target);
  void Reload();
  // Automatic fire at the definition's rate towards the last aim point, first shot at once.
  void StartAutoShoot();
  void StopAutoShoot();

  float bodyVertical() const { return _bodyVertical; }
  float targetBodyVertical() const { return _targetBodyVertical; }
  float barrelSpeed() const { return _speenVelocity; }
  ThirdPersonAnimator* personAnimator() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  ThirdPersonAnimator* FindAnimator();
  void ShotEffect(const engine::Vector3& target);
  void ShotgunBurst();
  void CasingAndFlash();
  void DrawRay(const engine::Vector3& direction);
  void SpawnImpact(engine::GameObject* effectTemplate, const engine::Vector3& point, const engine::Vector3& normal,
                   engine::GameObject* tintFrom);
  void PlayShootSound();
  engine::Routine TracerRoutine(engine::Vector3 end);
  engine::Routine CasingRoutine();
  engine::Routine ProjectileRoutine();
  engine::Routine GrenadeRoutine();
  engine::Routine AutoShootRoutine();

  engine::Ref<ThirdPersonAnimator> _animator;
  std::vector<engine::Ref<ThirdPersonWeaponController>> _otherWeapons;
  float _bodyVertical = 0.f;
  float _targetBodyVertical = 0.f;
  engine::Vector3 _aimTarget{0.f};
  float _speenVelocity = 0.f;
  float _rotateBarrel = 0.f;
  engine::RoutineHandle _autoShoot;
  // Tracers still in flight; a weapon put away takes them with it.
  std::vector<engine::Ref<engine::GameObject>> _tracers;
};
