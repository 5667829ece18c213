/*
 * Assembles the lobby window in code as a tree of objects under one root and hands each widget to
 * the Lobby or LobbyPlayerSlot field that drives it. PlayerRow makes the single row that Lobby
 * later copies for other players. The two animation controllers are not set here, which Lobby
 * allows for by testing them before use.
 */
#include "matchmaking/LobbyScene.h"

#include <string>
#include <utility>

#include "matchmaking/Lobby.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/WindowParts.h"

namespace {

using windowparts::Child;

template <class T>
T* Widget(engine::GameObject& parent, std::string name) {
  return Child(parent, std::move(name))->AddComponent<T>();
}

// One player's row: name, ready marks, progress and the own player's highlight.
LobbyPlayerSlot* PlayerRow(engine::GameObject& panel) {
  engine::GameObject* row = Child(panel, "Player");
  auto* slot = row->AddComponent<LobbyPlayerSlot>();
  slot->_playerNameText = Widget<engine::Text>(*row, "Name");
  slot->_readyText = Child(*row, "Ready");
  Widget<engine::Text>(*slot->_readyText, "Label")->text = "READY";
  // Ready is hidden and NotReady left visible, so a new row reads LOADING until SetPlayerInfo
  // switches the two.
  slot->_readyText->SetActive(false);
  slot->_dontReadyText = Child(*row, "NotReady");
  Widget<engine::Text>(*slot->_dontReadyText, "Label")->text = "LOADING";
  slot->_progress = Widget<engine::AtlasImage>(*row, "Progress");
  // LobbyPlayerSlot::Update shows progress through the fill amount, which needs the filled image
  // type.
  slot->_progress->SetType(engine::Image::Type::Filled);
  slot->_frame = Child(*row, "Frame");
  slot->_frame->SetActive(false);
  slot->_playerAvatar = Widget<engine::AtlasImage>(*row, "Avatar");
  return slot;
}

}  // namespace

void LobbyScene::Build(engine::Scene&) {
  engine::GameObject* root = engine::GameObject::Create("Lobby");
  root->AddComponent<engine::Canvas>();
  auto* lobby = root->AddComponent<Lobby>();
  lobby->_progressBar = Widget<engine::Image>(*root, "ProgressBar");
  lobby->_progressBar->SetType(engine::Image::Type::Filled);
  lobby->_progressText = Widget<engine::Text>(*root, "ProgressText");

  engine::GameObject* players = Child(*root, "Players");
  lobby->_playerSlotTemplate = PlayerRow(*players);

  engine::GameObject* mission = Child(*root, "Mission");
  lobby->gameModeImage = Widget<engine::AtlasImage>(*mission, "GameMode");
  lobby->missionName = Widget<engine::Text>(*mission, "Name");
  lobby->missionDescription = Widget<engine::Text>(*mission, "Description");
  // Prefix and reward share a parent because FillMissionPanel moves the coins block and hides the
  // experience block through the reward text's parent.
  engine::GameObject* coins = Child(*mission, "Coins");
  lobby->coinsPrefixImage = Widget<engine::AtlasImage>(*coins, "Prefix");
  lobby->coinsReward = Widget<engine::Text>(*coins, "Reward");
  engine::GameObject* experience = Child(*mission, "Experience");
  lobby->experiencePrefixImage = Widget<engine::AtlasImage>(*experience, "Prefix");
  lobby->experienceReward = Widget<engine::Text>(*experience, "Reward");
}
