#pragma once
// The home base's tutorial: the markers its steps find on the base's places, the HUD's shop
// button, the badge and the shop and profile windows, and its runner with the main branch that
// follows the tutorial battle: the maps shop and its free coins, the weapon shop driven to the
// player's first weapon and its purchase, the free status, and the player's name.
//
//   tutorial::HomeBaseTutorial::Build(hud);  // in the home base's scene, after its HUD and badge

#include <vector>

#include "tutorial/TutorialAuthoring.h"

class GameGUIManager;
class PlayerProfile;
class WeaponShop;

namespace tutorial {

class HomeBaseTutorial {
 public:
  HomeBaseTutorial() = delete;

  // The name ids of the markers.
  static constexpr const char* kWeaponShop = "WeaponShop";
  static constexpr const char* kWeaponShopCarousel = "WeaponShopCarousel";
  static constexpr const char* kWeaponShopCard = "WeaponShopCard";
  static constexpr const char* kWeaponShopBuy = "WeaponShopBuy";
  static constexpr const char* kWeaponShopBack = "WeaponShopBack";
  static constexpr const char* kWeaponShopPlace = "HubWeaponShop";
  static constexpr const char* kMapsShopPlace = "HubMapsShop";
  static constexpr const char* kOutside = "HubOutside";
  static constexpr const char* kHudShopButton = "HudShopButton";
  static constexpr const char* kBadgeProfile = "BadgeProfile";
  static constexpr const char* kProfileName = "ProfileNameInput";
  static constexpr const char* kProfileBack = "ProfileBack";

  // The shop items of the weapons the tutorial shows: a rifle that the shop's carousel is
  // driven to, and the first weapon the player buys.
  static constexpr int kShownWeaponItemId = 2;  // SVD
  static constexpr int kFirstWeaponItemId = 6;  // F1Grenade

  // The first step of the base's main branch: the battle's steps come before it.
  static constexpr int kFirstStep = 9;

  // Puts the markers on a weapon shop or a profile (their templates: every opened window and
  // card carries them).
  static void MarkWeaponShop(WeaponShop& shop);
  static void MarkProfile(PlayerProfile& profile);
  // Marks the registered templates of both windows (again: a marked one stays as it is).
  static void MarkWindowTemplates();

  // The main branch's steps, in order.
  static std::vector<authoring::StepPlan> MainSteps();
  // Marks the base's places, the HUD's shop button, the badge and the window templates, and adds
  // the runner.
  static TutorialManager* Build(GameGUIManager* hud);
};

}  // namespace tutorial
