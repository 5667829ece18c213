#pragma once
// The registry of skin assets by name, built from the resource folder "Skins" on first use and
// again after a scene change destroyed it.

#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

class AbstractSkin;

class SkinManager : public engine::Component {
 public:
  static SkinManager* Instanse();
  static const std::map<std::string, engine::Ref<AbstractSkin>, std::less<>>& AllUnitSkins();

 private:
  void Build();
  std::map<std::string, engine::Ref<AbstractSkin>, std::less<>> _allUnitSkins;
};
