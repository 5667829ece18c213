#pragma once
// The local first-person player's weapon: one component per weapon model of the player's rig,
// only the one in hand active and enabled. It counts the ammunition in the magazine and in
// reserve, reloads (whole magazines or shell by shell), and every frame aims, decides by its kind
// whether to fire, and turns shots, pellets, strikes and throws into hits on damage receivers.
// The match HUD model holds the selected one by reference. Its sources: the controller's frame
// here, FirstPersonWeaponAmmo.cpp, FirstPersonWeaponAim.cpp and FirstPersonWeaponShots.cpp.
//
// Gates are read from the weapon model's animator (its states) and audio sources (isPlaying);
// nothing here waits on wall time. Hits go through Damageable::ApplyDamage only.

#include <string>
#include <vector>

#include "platform/anim/AnimationEvents.h"
#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/physics/Bounds.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/render/LineRenderer.h"
#include "player/WeaponComponents.h"
#include "player/WeaponComponentsLoader.h"
#include "player/WeaponSettings.h"
#include "units/Damageable.h"

class PlayerInputController;
class FirstPersonController;

class FirstPersonWeaponController : public engine::Component, public engine::AnimationEventReceiver {
 public:
  struct ConstStrings {
    static constexpr const char* IsAiming = "isAiming";
  };

  // Raised whenever a weapon comes into the hand.
  static inline engine::Event<const ::WeaponSettings*> onWeaponChanged;
  // After each hit that dealt damage: hit point, damage (the weapon's, before the receiver's
  // scaling), headshot, the target's headshot multiplier.
  static inline engine::Event<engine::Vector3, int, bool, float> onWeaponDamage;
  // The spread of every shot or pellet.
  static inline engine::Event<float> onWeaponSpread;
  // Every layer but the player's own body, the units' pusher capsules and their equipment.
  static constexpr int playerLayerMask = engine::LayerMasks::kPlayerShot;
  // False while an enemy is aimed at beyond the weapon's range.
  static inline bool bulletDistanceValid = true;

  // Game seconds without a shot after which the hold time (and its loss of accuracy) is forgotten.
  static constexpr float kHoldResetSeconds = 0.5f;
  static constexpr float kTargetSearchDistance = 200.f;  // metres the aim ray looks for a target
  static constexpr float kAimPointDistance = 100.f;      // metres ahead: the aim point at a miss
  static constexpr float kMeleeDelaySeconds = 0.1f;      // from the swing to the blow
  static constexpr float kMeleeReach = 1.f;              // metres ahead of the weapon: the blow's centre
  static constexpr float kMeleeRadius = 2.f;             // metres around that centre
  static constexpr float kMeleeSurfaceDistance = 1.7f;   // metres a blow at nobody reaches a wall
  static constexpr float kDeveloperKillDamage = 10000000.f;
  // Pellets of one volley beyond this are left out (with one warning): a definition may ask for
  // more than a frame can cast.
  static constexpr int kMaxPellets = 256;

  // Editor-assigned.
  engine::Ref<engine::Transform> currentProjectile;  // the grenade or rocket shown on the weapon
  engine::Ref<::WeaponSettings> WeaponSettings;
  engine::Ref<::WeaponComponentsLoader> WeaponComponentsLoader;
  std::vector<engine::Ref<engine::Transform>> bulletInMag;  // bullets visible in the magazine model
  std::vector<engine::Ref<engine::Transform>> localCasingSpawnPoints;
  engine::Ref<engine::LineRenderer> LaserLine;             // shown while auto-shoot is on (may be absent)
  engine::Ref<engine::Transform> aimTransform;             // direction of LaserLine
  engine::Ref<engine::LineRenderer> LaserLineManualShoot;  // shown while auto-shoot is off (may be absent)

  FirstPersonWeaponController() = default;
  FirstPersonWeaponController(const FirstPersonWeaponController& other);

  // Ammunition.
  void InitAmmo();
  void RefillAmmo();
  void RefreshWeaponAmmo();
  void InsertAmmo(int count);
  void Reload();
  void ReloadFinish();
  void AddMag();
  int currentAmmo() const { return _currentAmmoInMag; }
  void SetCurrentAmmo(int value);
  int AmmoInMag() const { return _currentAmmoInMag; }
  int AmmoInPack() const { return _currentAmmoInPack; }
  // The reserve as the ammunition shop or a saved state leaves it; not published.
  void SetAmmoInPack(int value) { _currentAmmoInPack = value; }
  int MaxAmmoInPack() const { return _maxAmmoInPack; }
  bool AmmoIsFull() const;

  // Auto-shoot: the global setting (the preference "autoshoot" and the match rules). Setting it
  // changes the global setting, remembers it under "AutoShootEnabled" + the item name, and
  // refreshes the HUD button and the lasers.
  bool AutoShootEnabled() const;
  void SetAutoShootEnabled(bool enabled);
  bool autoShootEnabled() const { return AutoShootEnabled(); }

  // What other players see.
  bool Shooting() const;
  bool SpinUp() const { return _spinUp; }
  int AtackIndex() const { return _atackIndex; }
  int ReloadIndex() const { return _reloadIndex; }
  engine::Vector3 LastTarget() const { return _lastTarget; }
  engine::Vector3 GetTarget() const { return _target; }

  // Firing.
  bool AutoShoot() const;
  void Shoot();
  void ShotgunShoot();
  void GrenadeLauncherShoot();
  engine::Ray GetRay() const;
  void CalcTarget();
  void AnimationCheck();
  float GetAccuracy() const;
  engine::Ray ReturnFireRayWithAccuracy(const engine::Ray& ray, float accuracy) const;
  static engine::Vector3 RotateByAngles(const engine::Vector3& direction, const engine::Vector2& angles);
  // Whether a weapon of `ownSide` may hurt `target`: friendly fire on, or another side.
  static bool DamageMayBeDealt(Damageable::UnitSide ownSide, const Damageable& target);

  // Derived values of the definition.
  int damage() const;
  int CurrentDamage() const;
  float DamageArmorK() const;
  int maxAmmoInMag() const;
  float holdTime() const { return _holdTime; }
  bool isReloading() const { return _isReloading; }
  bool outOfAmmo() const { return _outOfAmmo; }
  bool isGrenadeReloading() const { return _isGrenadeReloading; }

  const ::WeaponSettings::MeleeSettingsData& MeleeSettings() const { return WeaponSettings->MeleeSettings; }
  const ::WeaponSettings::ShootSettingsData& ShootSettings() const { return WeaponSettings->ShootSettings; }
  const ::WeaponSettings::ReloadSettingsData& ReloadSettings() const { return WeaponSettings->ReloadSettings; }
  const ::WeaponSettings::ImpactTagsData& ImpactTags() const { return WeaponSettings->ImpactTags; }
  const ::WeaponSettings::PrefabsData& Prefabs() const { return WeaponSettings->Prefabs; }
  const ::WeaponSettings::AudioClipsData& AudioClips() const { return WeaponSettings->AudioClips; }
  ::WeaponComponents* Components() const;
  ::WeaponComponents* Spawnpoints() const { return Components(); }

  // The reload clips' count of inserted shells: adds the event's count to the animator integer
  // "CompleteInsert" (which the per-frame check moves into the magazine) and takes it from
  // "NeedInsert".
  const engine::AnimationEventTable& animationEvents() const override;
  void CompleteInsertEvent(const engine::AnimationEvent& event);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

 private:
  // Kinds.
  bool IsMelee() const { return MeleeSettings().isMeleeWeapon; }
  bool IsShotgun() const { return ShootSettings().useShotgunSpread; }
  bool IsProjectile() const { return ShootSettings().projectileWeapon; }
  bool IsGrenadeLauncher() const { return ShootSettings().grenadeLauncher; }
  bool IsGrenade() const { return ShootSettings().grenade; }
  bool IsFlamethrower() const { return ShootSettings().flamethrower; }
  bool IsMinigun() const { return ShootSettings().minigun; }
  bool UsesInsert() const { return ReloadSettings().usesInsert; }

  bool FireRequested() const;
  bool FireGateOpen() const;
  // Game time since the last rate-limited shot exceeds the gap; a weapon without a rate never fires.
  bool RateCheck();
  void DeveloperKeys();
  // The frame's shots by kind; the fire request and the fire input are the frame's.
  void ShootFrame();
  void SingleFire();
  void MeleeSwing();
  void FlamethrowerFrame(bool fireInput);
  void MinigunFrame(bool requested);
  void HoldTime();
  void AutomaticReload();
  void ManualReload();
  void ReloadTracking();

  void PublishAmmo() const;
  void ShowLasers();
  void HideLasers();
  void SetProjectileVisible(bool visible) const;
  void PlayShootAnimation();
  void PlayShootSound();
  void TakeOne();
  // One ray of a shot or pellet; false on a miss.
  bool FireRay(const engine::Ray& ray);
  void ApplyHit(const engine::RaycastHit& hit, const engine::Vector3& direction);
  // One hit of this weapon on `target` along `direction`, when it may hurt it: `hitPoint` travels
  // with the impact (zero for none), `shownAt` goes to the damage listeners.
  void DealDamage(Damageable& target, const engine::Vector3& direction, const engine::Vector3& hitPoint,
                  const engine::Vector3& shownAt, bool headshot);
  void SurfaceImpacts(const engine::RaycastHit& hit, engine::GameObject& hitObject);
  // The effect at the hit point, turned to the hit normal; null without a template.
  engine::GameObject* SpawnImpact(const engine::GameObject* prefab, const engine::RaycastHit& hit) const;
  // The enemy effect at the hit, in the blood colour of the unit whose body `hitObject` is.
  void SpawnBlood(const engine::RaycastHit& hit, const engine::GameObject& hitObject) const;
  void LaunchProjectile();
  std::string AttackerID() const;
  engine::Vector3 AheadOfWeapon(float distance) const;

  engine::Routine CasingRoutine();
  engine::Routine BulletsRoutine();
  engine::Routine LaserRoutine();
  engine::Routine ProjectileShoot();
  engine::Routine GrenadeThrow();
  engine::Routine HideGrenadeTimer();
  engine::Routine MeleeDamage();

  bool _isHolding = false;
  float _holdTime = 0.f;
  int _currentAmmoInMag = 0;
  int _currentAmmoInPack = 0;
  int _maxAmmoInPack = 0;
  engine::Ref<PlayerInputController> _playerInput;
  engine::Ref<FirstPersonController> _playerController;
  engine::Ref<engine::Animator> _anim;
  bool _isReloading = false;
  bool _outOfAmmo = false;
  bool _listensToLoadout = false;
  bool _isShooting = false;
  bool _isAimShooting = false;
  bool _isDrawing = false;
  bool _isRunning = false;
  bool _isJumping = false;
  bool _isMeleeAttacking = false;
  bool _isGrenadeReloading = false;
  bool _enableMinigunShooting = false;
  // Long before the start, so that the first shot of a session is never held back.
  float _lastFired = -1.0e9f;
  bool _spinUp = false;
  int _atackIndex = 0;
  int _reloadIndex = 0;
  engine::Vector3 _lastTarget{0.f};
  engine::Ray _ray;
  engine::Vector3 _target{0.f};
  engine::Ref<Damageable> _characterDamageable;
  // The visual parts, asked of the loader once; a weapon model without them says so once.
  mutable engine::Ref<::WeaponComponents> _components;
  mutable bool _componentsMissing = false;
  bool _reportedNoRate = false;
  bool _reportedPellets = false;
};
