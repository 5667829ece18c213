#include "server/MatchPlayerServices.h"

#include <utility>

#include "foundations/Localization.h"
#include "match/ClientAvatar.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/net/NetworkManager.h"
#include "seams/AbstractUIManager.h"
#include "seams/PlayerDataController.h"

namespace {

class StandInServices final : public IMatchPlayerServices {
 public:
  // The match's own record keeping: it also ties the record to the player's avatar, through which
  // the areas credit deliveries to the record (a record made here without it counted none).
  void CreateInServer(const std::string& clientId, engine::NetworkIdentity* player, const std::string& name,
                      const std::string& skin, PremiumStatus grantStatus) override {
    ClientAvatar::CreateInServer(clientId, player, name, skin, static_cast<int>(grantStatus));
  }

  engine::Task<AnnouncedPlayer> LocalPlayer() override {
    PlayerDataController* store = PlayerDataController::Instanse();
    // The id and name are read only after this wait, so that they belong to the logged-in player.
    engine::Task<void> authenticated = store->AuthenticatedTask();
    co_await authenticated;
    co_return AnnouncedPlayer{.id = store->ID(),
                              .name = store->ActualDisplayName.Value().value_or(""),
                              .skin = "Biker_White",
                              .status = PremiumStatus::NoStatus};
  }

  engine::Task<void> LeaveAfterKick() override {
    // The network stops before the dialog opens, and the scene changes only once the dialog's task
    // has finished, so the message is not cut short by the load.
    for (engine::NetworkManager* manager : engine::FindObjectsOfType<engine::NetworkManager>()) manager->StopClient();
    engine::Task<void> closed = AbstractUIManager::OneButtonDialog(DialogLocalization("YouAreKicked"));
    co_await closed;
    engine::SceneManager::LoadScene(0);
  }
};

std::shared_ptr<IMatchPlayerServices>& Installed() {
  static std::shared_ptr<IMatchPlayerServices> installed;
  return installed;
}

}  // namespace

IMatchPlayerServices& IMatchPlayerServices::Current() {
  if (!Installed()) Installed() = std::make_shared<StandInServices>();
  return *Installed();
}

void IMatchPlayerServices::Set(std::shared_ptr<IMatchPlayerServices> services) { Installed() = std::move(services); }
