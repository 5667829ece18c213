#include "seams/PlayerDataController.h"

#include "seams/EmptyPlayerDataConroller.h"

PlayerDataController* PlayerDataController::Instanse() {
  return engine::Singleton<PlayerDataController>::Get<EmptyPlayerDataConroller>(
      {.fromTemplate = true, .persistent = true, .reportWhenMade = true});
}

bool PlayerDataController::DisplayNameFits(std::string_view name) {
  // Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
  std::size_t characters = 0;
  for (char c : name) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kMaxDisplayNameCharacters) return false;
  }
  return true;
}
