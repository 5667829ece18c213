#include "player/WeaponItemAsset.h"

std::shared_ptr<WeaponItemAsset> WeaponItemAsset::FromJson(const nlohmann::json&, std::string_view) { return nullptr; }
