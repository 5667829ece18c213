#pragma once
// Class-wide performance and developer switches, read directly by their users. Defaults apply at
// start; the dedicated server switches to server mode once at start-up and again when its
// network manager starts; the options window changes them while it is open. Whether this
// process is a server is not a switch: Role answers it.

class Performance {
 public:
  Performance() = delete;

  static inline bool ThirdPersonWeaponCasing = false;   // third-person weapons eject shell casings
  static inline bool ThirstPersonWeaponCasing = false;  // first-person weapons eject shell casings
  static inline bool ThirstPersonImpact = true;         // first-person weapons show impact effects
  static inline bool ThirdPersonImpact = true;          // third-person weapons show impact effects
  static inline bool ThirdPersonTracer = true;          // third-person weapons draw tracers
  static inline bool ZombieMoveAnimation = true;        // the client's enemy animator drives the move animation
  static inline bool RagdollZombie = true;              // dead enemies ragdoll; else their renderers hide
  static inline bool ShowFPS = true;
  static inline bool OneMobOnly = false;       // a server's wave director runs one wave of one enemy
  static inline bool PlayerDamageX10 = false;  // the first-person weapon's damage times 10
  // While on, developer-only message boxes are shown.
  static inline bool DeveloperGUI = false;

  // Server mode: every effect switch and ShowFPS off; OneMobOnly, PlayerDamageX10 and DeveloperGUI
  // keep their values.
  static void SetServerPerformance() {
    ThirdPersonWeaponCasing = false;
    ThirstPersonWeaponCasing = false;
    ThirstPersonImpact = false;
    ThirdPersonImpact = false;
    ThirdPersonTracer = false;
    ZombieMoveAnimation = false;
    RagdollZombie = false;
    ShowFPS = false;
  }
};
