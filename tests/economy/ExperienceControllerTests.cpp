// The experience controller: one instance for the run, the displayed experience reset when it
// is made, and on the server the pending experience per verified player, following the avatars.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy/ExperienceController.h"
#include "platform/core/GameObject.h"
#include "platform/io/NetworkReader.h"
#include "platform/io/NetworkWriter.h"
#include "player/RemotePersonConroller.h"
#include "seams/PlayerDataController.h"
#include "server/MatchmakingPlayerConroller.h"
#include "server/RecordingRewardSender.h"
#include "tests/support/EngineFixture.h"
#include "units/framework/Unit.h"

namespace {

using Grant = RecordingRewardSender::Grant;
using Record = RecordingRewardSender::Record;

class ExperienceControllerTest : public testsupport::EngineTest {
 protected:
  ExperienceControllerTest() { engine::Debug::SetConsoleOutput(false); }
  ~ExperienceControllerTest() override {
    UniUnit::Unit::SetExperienceCredit(nullptr);
    engine::Debug::SetConsoleOutput(true);
  }

  // An avatar whose connection the server verified as `id`; none verified when `id` is empty.
  engine::GameObject* Avatar(const std::string& id) {
    engine::GameObject* player = engine::GameObject::Create("avatar " + id);
    player->AddComponent<RemotePersonConroller>();
    auto* connection = player->AddComponent<MatchmakingPlayerConroller>();
    if (!id.empty()) {
      // As the server's copy of the verified id arrives.
      engine::NetworkWriter writer;
      writer.WriteString(id);
      engine::NetworkReader reader(writer.data());
      connection->OnDeserialize(reader, true);
      EXPECT_EQ(connection->ClientID(), id);
    }
    return player;
  }

  ExperienceController* ServerController() {
    sender = engine::GameObject::Create("[Server]")->AddComponent<RecordingRewardSender>();
    return engine::GameObject::Create("RPG")->AddComponent<ExperienceController>();
  }

  std::vector<std::string> Pending(const ExperienceController& controller) {
    std::vector<std::string> lines;
    for (const auto& item : controller.playersData()) {
      lines.push_back(item.playerID + "=" + std::to_string(item.PendingXP()));
    }
    return lines;
  }

  RecordingRewardSender* sender = nullptr;
};

TEST_F(ExperienceControllerTest, TheFirstControllerIsTheOneAndResetsTheShownExperience) {
  PlayerDataController* store = PlayerDataController::Instanse();
  store->ExperienceData.SetValue(RPGController::ExperienceData{7, 30, 900});
  ExperienceController* first = ServerController();
  EXPECT_EQ(RPGController::instance(), first);
  EXPECT_EQ(ExperienceController::Current(), first);
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{1, 0, 100}));
  EXPECT_TRUE(first->isInitialized()) << "a server starts at once";

  Avatar("P1");
  Step();
  first->AddXP("P1", 5);
  store->ExperienceData.SetValue(RPGController::ExperienceData{2, 0, 100});

  // A later one removes itself and leaves the first one's list and the shown experience be.
  engine::Ref<engine::GameObject> later(engine::GameObject::Create("RPG again"));
  later->AddComponent<ExperienceController>();
  Step();
  EXPECT_FALSE(engine::IsAlive(later));
  EXPECT_EQ(RPGController::instance(), first);
  EXPECT_EQ(Pending(*first), (std::vector<std::string>{"P1=5"}));
  EXPECT_EQ(store->ExperienceData.Value(), (RPGController::ExperienceData{2, 0, 100}));
}

TEST_F(ExperienceControllerTest, TheServersListFollowsTheVerifiedPlayersOnceASecond) {
  ExperienceController* controller = ServerController();
  engine::GameObject* first = Avatar("P1");
  Avatar("");  // not verified yet: no key
  Avatar("P2");

  // Before the first tick nobody is known, so a kill's experience is lost.
  controller->AddXP("P1", 4);
  Step();  // the countdown starts at 0: the first frame ticks
  EXPECT_EQ(Pending(*controller), (std::vector<std::string>{"P1=0", "P2=0"}));

  controller->AddXP("P1", 4);
  controller->AddXP("P1", 6);
  controller->AddXP("P2", 3);
  controller->AddXP("nobody", 50);
  EXPECT_EQ(Pending(*controller), (std::vector<std::string>{"P1=10", "P2=3"}));

  // A player who leaves is dropped at the next tick, a newcomer added; not before a second.
  engine::Destroy(first);
  Avatar("P3");
  StepFrames(9, 0.1f);
  EXPECT_EQ(Pending(*controller), (std::vector<std::string>{"P1=10", "P2=3"}));
  StepFrames(2, 0.1f);
  EXPECT_EQ(Pending(*controller), (std::vector<std::string>{"P2=3", "P3=0"}));

  // The tick sends nothing on its own: the match records grant the same kills.
  EXPECT_TRUE(sender->All().empty());
  controller->SendAllPlayersXPDataToPlayfab();
  EXPECT_EQ(sender->GrantsOf("P2"), (std::vector<Record>{{Grant::Experience, 3}}));
  EXPECT_TRUE(sender->GrantsOf("P3").empty()) << "nothing pending, nothing sent";
  EXPECT_EQ(Pending(*controller), (std::vector<std::string>{"P2=0", "P3=0"}));
}

TEST_F(ExperienceControllerTest, WithoutARewardSenderNothingIsKept) {
  auto* controller = engine::GameObject::Create("RPG")->AddComponent<ExperienceController>();
  Avatar("P1");
  StepFrames(5, 0.5f);
  controller->AddXP("P1", 4);
  EXPECT_TRUE(controller->playersData().empty());
  EXPECT_FALSE(controller->isInitialized()) << "a client waits for its progression configuration";
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no progression configuration"));
}

}  // namespace
