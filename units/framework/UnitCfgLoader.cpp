/*
 * Has each live unit type in the list load its current document at start.
 */
#include "units/framework/UnitCfgLoader.h"

#include "units/framework/UnitType.h"

namespace UniUnit {

void UnitCfgLoader::Start() {
  for (const engine::Ref<UnitType>& type : unitTypeList) {
    if (type) type->LoadCurrentConfig();
  }
}

}  // namespace UniUnit
