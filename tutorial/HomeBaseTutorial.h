#pragma once
// The home base's tutorial: the markers its steps find on the hub's buttons and in the shop
// windows, and its runner with the branches that follow the tutorial battle (the maps shop, the
// first weapon bought in the weapon shop, the free status, the player's name).
//
//   tutorial::HomeBaseTutorial::MarkWindowTemplates();  // once, after the window templates
//   tutorial::HomeBaseTutorial::Build();                // in the home base's scene

class WeaponShop;

namespace tutorial {

class HomeBaseTutorial {
 public:
  HomeBaseTutorial() = delete;

  // The name ids of the weapon shop's markers.
  static constexpr const char* kWeaponShop = "WeaponShop";
  static constexpr const char* kWeaponShopCarousel = "WeaponShopCarousel";
  static constexpr const char* kWeaponShopCard = "WeaponShopCard";
  static constexpr const char* kWeaponShopBuy = "WeaponShopBuy";
  static constexpr const char* kWeaponShopBack = "WeaponShopBack";

  // Puts the markers on a weapon shop (its template: every opened shop and card carries them).
  static void MarkWeaponShop(WeaponShop& shop);
};

}  // namespace tutorial
