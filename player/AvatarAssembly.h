#pragma once
// The pieces a match's player object needs for its avatar: the avatar component on the player
// template, and the third-person body every peer but the owner builds for each player. The
// dedicated server builds the body too, headless, so it can hit-test players:
//
//   "ThirdPersonPlayer"  (layer Default: enemies' and other players' shots reach it)
//     CapsuleCollider (the player's standing size), Damageable (side Peoples),
//     NetworkPersonHitpoints, ThirdPersonImpactsTranslator, then the view: what the dresser
//     adds, or without one a bare ThirdPersonView and PlayerView; on a dedicated server no view
//     (the avatar keeps the body on the player's position there)
//
//   engine::GameObject* body = AvatarAssembly::CreateThirdPersonBodyTemplate(dress);
//   AvatarAssembly::AddAvatar(*playerTemplate, FirstPersonRig::CreateTemplate(), body);

#include <functional>
#include <string_view>

#include "platform/core/GameObject.h"

class RemotePersonConroller;

class AvatarAssembly {
 public:
  static constexpr std::string_view kBodyName = "ThirdPersonPlayer";
  static constexpr float kBodyHeight = 2.f;
  static constexpr float kBodyRadius = 0.4f;

  // Adds the view and its content (models, animator, weapons, bars) to a body: `headless` is
  // true on a dedicated server (or any server nobody plays on, or a headless process), where nothing only clients
  // need may be made.
  using Dresser = std::function<void(engine::GameObject& body, bool headless)>;

  // A new template of the third-person body (never live).
  static engine::GameObject* CreateThirdPersonBodyTemplate(const Dresser& dress = {});

  // Adds the avatar to a player template, after the player's network commands (both peers must
  // add alike: behaviours are numbered in order). The avatar builds `localPlayerTemplate` for
  // its owner and `bodyTemplate` on every other peer.
  static RemotePersonConroller* AddAvatar(engine::GameObject& playerTemplate, engine::GameObject* localPlayerTemplate,
                                          engine::GameObject* bodyTemplate);

  // True where no presentation is made: the dedicated server.
  static bool Headless();
};
