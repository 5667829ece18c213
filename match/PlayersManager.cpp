/*
 * Sorts avatars into a living and a dead list and scatters part of an avatar's items when it dies.
 * AddPlayer files an avatar by its health; after that Update compares health with the list and
 * moves those that no longer fit. The move from living to dead is what makes Update call
 * PlayerDied, so an avatar added already dead drops nothing there.
 */
#include "match/PlayersManager.h"

#include <cmath>
#include <numbers>

#include "platform/core/Debug.h"
#include "player/RemotePersonConroller.h"

namespace {

void Erase(std::vector<engine::Ref<RemotePersonConroller>>& list, const RemotePersonConroller* player) {
  std::erase_if(list, [player](const engine::Ref<RemotePersonConroller>& entry) { return entry.get() == player; });
}

}  // namespace

void PlayersManager::InstallForAvatars() {
  RemotePersonConroller::links.playersRegistry = []() -> IPlayersRegistry* { return Instance(); };
}

void PlayersManager::AddPlayer(RemotePersonConroller* player) {
  if (player == nullptr) return;
  RemovePlayer(player);  // listed once, whatever it was before
  (player->Health() <= 0 ? _deadPlayers : _alivePlayers).emplace_back(player);
}

void PlayersManager::RemovePlayer(RemotePersonConroller* player) {
  Erase(_alivePlayers, player);
  Erase(_deadPlayers, player);
}

void PlayersManager::Update() {
  // A destroyed avatar that never said goodbye is simply forgotten.
  std::erase_if(_alivePlayers, [](const auto& entry) { return !entry; });
  std::erase_if(_deadPlayers, [](const auto& entry) { return !entry; });

  for (std::size_t i = 0; i < _alivePlayers.size();) {
    RemotePersonConroller* player = _alivePlayers[i].get();
    if (player->Health() > 0) {
      ++i;
      continue;
    }
    // The index stays put after an erase, because the next avatar slides into slot i; advancing
    // would skip it.
    _alivePlayers.erase(_alivePlayers.begin() + static_cast<std::ptrdiff_t>(i));
    _deadPlayers.emplace_back(player);
    PlayerDied(player);
  }
  for (std::size_t i = 0; i < _deadPlayers.size();) {
    RemotePersonConroller* player = _deadPlayers[i].get();
    if (player == nullptr || player->Health() <= 0) {
      ++i;
      continue;
    }
    _deadPlayers.erase(_deadPlayers.begin() + static_cast<std::ptrdiff_t>(i));
    // A revived avatar is watched again, so its next death drops items again.
    _alivePlayers.emplace_back(player);
  }
}

void PlayersManager::PlayerDied(RemotePersonConroller* player) {
  if (player == nullptr) return;
  // The drops change the carrier list later; work on what the player held at death.
  std::vector<engine::Ref<IPortableItem>> items = player->TakenItems;
  const int count = static_cast<int>(items.size());
  // Rounding up means a carrier of one item still drops it. With 4 items, 4 x 0.3 = 1.2 gives n =
  // 2: items 3 and 2 land at angles 0 and pi, 2 units ahead of the body and 2 units behind it.
  const int n = static_cast<int>(std::ceil(static_cast<float>(count) * kDropShare));
  if (n <= 0) return;
  const engine::Vector3 body = player->Position();
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(i) * 2.f * std::numbers::pi_v<float> / static_cast<float>(n);
    const engine::Vector3 at = body + kDropDistance * engine::Vector3(std::sin(angle), 0.f, std::cos(angle));
    if (IPortableItem* item = items[static_cast<std::size_t>(count - 1 - i)].get()) {
      item->SpawnLandPos(at);
    } else {
      engine::Debug::LogWarning("A carried item of a dead player no longer exists; nothing dropped for it", this);
    }
  }
}
