#pragma once
// The content demo's scene "ContentDemo": the weapons set, a canvas with the donor view of one
// bundle (load button, title, status text, progress bar), and the demo controller. The address
// of the weapons' bundle list is a setting of the scene.

#include <string>

class ContentDemoScene {
 public:
  static constexpr const char* kName = "ContentDemo";
  // Registers the scene (and the "Weapon" component type its bundles use).
  static void Register(std::string weaponsListUrl, std::string folderName = "WeaponsDLC");
};
