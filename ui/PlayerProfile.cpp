/*
 * Builds and runs the player's profile window, and adds a leaderboard place widget and a premium
 * status indicator that read the same PlayerDataController store. The window starts on its loading
 * objects, waits for authentication, then connects name, status, experience and reward cards, and
 * waits a second time for the leaderboard before it fills the table. Cards and table rows are
 * copies of hidden donor objects that CreateTemplate lays out. Name, experience and place arrive
 * through store listeners, while the premium status is polled because it runs out with time. The
 * widget keeps its last place in the preferences and animates from that to the new one.
 */
#include "ui/PlayerProfile.h"

#include <algorithm>

#include "content/MapsConfig.h"
#include "content/PlayerConfig.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/WindowParts.h"
#include "player/PlayerInputController.h"
#include "ui/MenuWidgets.h"
#include "ui/PlayerBadgeView.h"
#include "ui/UIManager.h"

namespace {

using engine::Vector2;
using engine::Vector3;

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

// Replaces every occurrence in place. The search resumes behind the inserted value, so a value
// that itself contains the key is not expanded again. The key must not be empty: an empty key
// matches everywhere and the loop would not end.
void Replace(std::string& text, std::string_view key, std::string_view value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
}

// Labels take no raycasts, so a label laid over a button or an input field does not catch the
// pointer meant for it.
engine::Text* PlacedLabel(engine::GameObject& parent, const char* name, Vector2 anchor, Vector2 size) {
  engine::Text* text = windowparts::Label(parent, name);
  windowparts::Place(*text->gameObject(), anchor, Vector2(0.f), size);
  text->SetRaycastTarget(false);
  return text;
}

engine::GameObject* Block(engine::GameObject& parent, const char* name, Vector2 anchor, Vector2 size) {
  engine::GameObject* object = windowparts::Child(parent, name);
  windowparts::Place(*object, anchor, Vector2(0.f), size);
  return object;
}

}  // namespace

// Whole minutes split into days, hours and minutes, with seconds dropped. 1563 minutes give 1563 /
// 1440 = 1 day, 26 % 24 = 2 hours and 1563 % 60 = 3 minutes, so "1d 2h 3m". The last 59 seconds
// already read "0d 0h 0m".
std::string RemainingStatusTime(std::chrono::system_clock::time_point expiry,
                                std::chrono::system_clock::time_point now) {
  // An expiry in the past counts as zero, so no negative parts reach the text.
  const auto left = std::max(std::chrono::duration_cast<std::chrono::minutes>(expiry - now), std::chrono::minutes(0));
  const long long minutes = left.count();
  return engine::Format("{0}d {1}h {2}m", minutes / (24 * 60), minutes / 60 % 24, minutes % 60);
}

// ---------------------------------------------------------------- level-reward card

void PlayerProgressRewardItem::ImageState::SetActive(bool active) const {
  if (image) image->SetSpriteName(active ? activeSpriteName : inactiveSpriteName);
}

void PlayerProgressRewardItem::LabelColor::SetText(const std::string& text) const {
  if (label) label->text = text;
}

void PlayerProgressRewardItem::LabelColor::SetColor(bool active) const {
  if (label) label->SetColor(active ? activeColor : inactiveColor);
}

// Fills a fresh copy of the card for `targetLevel`. Call it once per copy: the reward lines are
// instantiated into the card and nothing here removes those of an earlier call.
void PlayerProgressRewardItem::UpdateView(int currentLevel, int targetLevel) {
  const PlayerConfig* config = PlayerConfig::instanse();
  const PlayerConfig::LevelItem* entry = nullptr;
  if (config != nullptr) {
    for (const PlayerConfig::LevelItem& item : config->playerLevels) {
      if (item.level == targetLevel) {
        entry = &item;
        break;
      }
    }
  }
  // Without a config, or for a level the config does not list, the card removes itself. This is
  // how the row of cards gets shorter near the highest level, so the caller must not use the card
  // after this call without testing its Ref.
  if (entry == nullptr) {
    engine::Destroy(gameObject());
    return;
  }
  Localization* localization = Localization::Instanse();
  std::string title = localization->Item("PlayerProfile.LevelX");
  Replace(title, "{x}", std::to_string(targetLevel));
  header.SetText(title);

  _rewardTextList.clear();
  const PlayerConfig::Reward& rewards = entry->rewards;
  if (!rewards.maps.empty()) {
    // Only the first map of the reward is shown, both as the picture and as the text line.
    const PlayerConfig::Map& map = rewards.maps.front();
    if (locationPreview) {
      // A scene without a sprite keeps the picture the card was copied with.
      if (engine::Sprite* picture = SceneSprites::Instanse()->TryGetSprite(map.scene))
        locationPreview->SetSprite(picture);
    }
    const MapsConfig* maps = MapsConfig::Instanse();
    const LocalizationHelperAsset* helper = maps != nullptr ? maps->LocalizationHelper.get() : nullptr;
    if (!map.gameModes.empty()) {
      // Without the localization helper the raw scene and mode names are shown, so the line still
      // appears. A scene S with modes A and B gives "S: A, B".
      std::string line =
          engine::Format("{0}: ", helper != nullptr ? helper->GetSceneLocalization(map.scene) : map.scene);
      for (std::size_t i = 0; i < map.gameModes.size(); ++i) {
        const std::string mode =
            helper != nullptr ? helper->GetGameModeLocalization(map.gameModes[i], true) : map.gameModes[i];
        line = engine::Format("{0}{1}{2}", line, i == 0 ? "" : ", ", mode);
      }
      _rewardTextList.push_back(std::move(line));
    }
  }
  // A reward of zero or less adds no money line. The currency sign is coloured by markup, so the
  // line's label has to accept rich text.
  if (rewards.money > 0) {
    _rewardTextList.push_back(engine::Format("{0}: +{1}{2}", localization->Item("PlayerProfile.Money"), rewards.money,
                                             "<color=#FDD13C>£</color>"));
  }
  // Each line becomes a copy of the template label beside it, under the same parent. The template
  // is hidden only after the copying, and with no rewards at all the card simply shows no lines.
  if (rewardText) {
    engine::Transform* parent = rewardText->transform()->parent();
    for (const std::string& line : _rewardTextList) {
      engine::Text* copy = engine::Instantiate(rewardText.get(), parent);
      copy->text = line;
      copy->gameObject()->SetActive(true);
    }
    rewardText->gameObject()->SetActive(false);
  }
  // Only the card of the player's current level is highlighted; cards for later levels use the
  // inactive colour and rim.
  const bool active = currentLevel == targetLevel;
  header.SetColor(active);
  rim.SetActive(active);
}

void PlayerProgressRewardItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(locationPreview);
  map.Remap(rim.image);
  map.Remap(header.label);
  map.Remap(rewardText);
}

// ---------------------------------------------------------------- leaderboard row

void PlayerRatingLeaderboardItem::SetNumber(const std::string& text) {
  if (number) number->text = text;
}
void PlayerRatingLeaderboardItem::SetPlayerName(const std::string& text) {
  if (playerName) playerName->text = text;
}
void PlayerRatingLeaderboardItem::SetRating(const std::string& text) {
  if (rating) rating->text = text;
}
// Colours the number and the name only; the rating value keeps its own colour in highlighted rows
// too.
void PlayerRatingLeaderboardItem::SetColor(bool active) {
  const engine::Color& color = active ? activeColor : inactiveColor;
  if (number) number->SetColor(color);
  if (playerName) playerName->SetColor(color);
}

void PlayerRatingLeaderboardItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(number);
  map.Remap(playerName);
  map.Remap(rating);
}

// ---------------------------------------------------------------- profile window

engine::GameObject* PlayerProfile::CreateTemplate() {
  // Lays out the whole window as a template and wires the parts into the component's fields. No
  // player data is read here; StartSequence fills the parts in.
  engine::GameObject* root = engine::GameObject::CreateTemplate("PlayerProfile");
  windowparts::Backdrop(*root);
  auto* window = root->AddComponent<PlayerProfile>();
  window->windowTag = "PlayerProfile";
  window->backButton = windowparts::LabelledButton(*root, "Back", "BACK", Vector2(0.1f, 0.9f), Vector2(0.f));
  window->settingsButton =
      windowparts::LabelledButton(*root, "Settings", "SETTINGS", Vector2(0.9f, 0.9f), Vector2(0.f));

  // Everything under this block is hidden and shown as one through mainDataBlocks. The loading
  // object sits at the same place and takes turns with it.
  engine::GameObject* main = Block(*root, "Main", Vector2(0.3f, 0.6f), Vector2(700.f, 500.f));
  window->mainDataBlocks.emplace_back(main);
  window->mainLoadingObjects.emplace_back(Block(*root, "MainLoading", Vector2(0.3f, 0.6f), Vector2(60.f)));
  engine::GameObject* field = Block(*main, "PlayerName", Vector2(0.5f, 0.9f), Vector2(500.f, 80.f));
  field->AddComponent<engine::Image>();
  window->playerNameInput = field->AddComponent<engine::InputField>();
  window->inputPlaceHolder = PlacedLabel(*field, "Placeholder", Vector2(0.5f), Vector2(480.f, 70.f));

  engine::GameObject* status = Block(*main, "Status", Vector2(0.2f, 0.7f), Vector2(200.f, 60.f));
  // Adds one stretched status image and derives its three sprite names from the prefix:
  // "profile_status_rim" gives "profile_status_rim_none", "profile_status_rim_silver" and
  // "profile_status_rim_gold".
  const auto statusImage = [&](const char* name, const char* prefix) {
    engine::GameObject* object = windowparts::Child(*status, name);
    windowparts::Stretch(*object);
    StatusImage image;
    image.image = object->AddComponent<engine::AtlasImage>();
    image.image->SetRaycastTarget(false);
    image.noStatusSpriteName = std::string(prefix) + "_none";
    image.silverStatusSpriteName = std::string(prefix) + "_silver";
    image.goldStatusSpriteName = std::string(prefix) + "_gold";
    return image;
  };
  window->statusObject.icon = statusImage("Icon", "profile_status_icon");
  window->statusObject.rim = statusImage("Rim", "profile_status_rim");
  window->statusObject.label.text = PlacedLabel(*status, "Time", Vector2(0.5f, 0.f), Vector2(200.f, 30.f));

  window->playerLevel = PlacedLabel(*main, "Level", Vector2(0.1f, 0.5f), Vector2(80.f, 40.f));
  engine::GameObject* bar = Block(*main, "XPBar", Vector2(0.5f, 0.5f), Vector2(400.f, 30.f));
  window->playerExperience.image = bar->AddComponent<engine::Image>();
  window->playerExperience.image->SetRaycastTarget(false);
  window->playerExperience.label = PlacedLabel(*main, "XP", Vector2(0.5f, 0.5f), Vector2(300.f, 30.f));

  // The level cards in a row, built from the card template.
  engine::GameObject* cards = Block(*main, "Rewards", Vector2(0.5f, 0.2f), Vector2(680.f, 200.f));
  // ShowProgressRewards puts its copies under this transform, where the donor card lies as well.
  window->progressRewardRoot = cards->transform();
  engine::GameObject* card = Block(*cards, "RewardCard", Vector2(0.2f, 0.5f), Vector2(200.f, 200.f));
  auto* donor = card->AddComponent<PlayerProgressRewardItem>();
  donor->rim.image = card->AddComponent<engine::AtlasImage>();
  donor->rim.activeSpriteName = "reward_rim_active";
  donor->rim.inactiveSpriteName = "reward_rim_inactive";
  engine::GameObject* preview = Block(*card, "Preview", Vector2(0.5f, 0.6f), Vector2(180.f, 100.f));
  donor->locationPreview = preview->AddComponent<engine::Image>();
  donor->header.label = PlacedLabel(*card, "Header", Vector2(0.5f, 0.9f), Vector2(180.f, 30.f));
  // The line label gets a block of its own because UpdateView adds the copies to the label's
  // parent; they would otherwise mix with the preview and the header.
  engine::GameObject* lines = Block(*card, "Lines", Vector2(0.5f, 0.2f), Vector2(180.f, 60.f));
  donor->rewardText = PlacedLabel(*lines, "Line", Vector2(0.5f), Vector2(180.f, 20.f));
  window->progressRewardDonor = donor;

  engine::GameObject* rating = Block(*root, "Rating", Vector2(0.75f, 0.5f), Vector2(500.f, 700.f));
  window->ratingDataBlocks.emplace_back(rating);
  window->ratingLoadingObjects.emplace_back(Block(*root, "RatingLoading", Vector2(0.75f, 0.5f), Vector2(60.f)));
  window->playerRating = PlacedLabel(*rating, "OwnPlace", Vector2(0.5f, 0.95f), Vector2(480.f, 40.f));
  // The donor row lies in this block, and NewRow takes the parent for new rows from the donor, so
  // the table's rows end up here.
  engine::GameObject* table = Block(*rating, "Table", Vector2(0.5f, 0.45f), Vector2(480.f, 600.f));
  engine::GameObject* row = Block(*table, "Row", Vector2(0.5f, 1.f), Vector2(480.f, 40.f));
  auto* rowItem = row->AddComponent<PlayerRatingLeaderboardItem>();
  rowItem->number = PlacedLabel(*row, "Number", Vector2(0.1f, 0.5f), Vector2(80.f, 40.f));
  rowItem->playerName = PlacedLabel(*row, "Name", Vector2(0.5f, 0.5f), Vector2(280.f, 40.f));
  rowItem->rating = PlacedLabel(*row, "Value", Vector2(0.9f, 0.5f), Vector2(100.f, 40.f));
  window->leaderBoardItemDonor = rowItem;
  return root;
}

void PlayerProfile::SetObjectsView(const std::vector<engine::Ref<engine::GameObject>>& objects, bool enabled) {
  for (const engine::Ref<engine::GameObject>& object : objects) SetShown(object, enabled);
}

void PlayerProfile::Start() { StartRoutine(StartSequence()); }

// Opens the window in two stages, each ended by a wait: first the player's own data, then the
// leaderboard. Without a store it stops early and the loading objects stay up.
engine::Routine PlayerProfile::StartSequence() {
  SetObjectsView(mainDataBlocks, false);
  SetObjectsView(mainLoadingObjects, true);
  SetObjectsView(ratingDataBlocks, false);
  SetObjectsView(ratingLoadingObjects, true);
  // The donor row is hidden before the first wait, so it is not seen as a row of its own; NewRow
  // switches its copies on.
  if (leaderBoardItemDonor) leaderBoardItemDonor->gameObject()->SetActive(false);
  if (playerNameInput) playerNameInput->gameObject()->SetActive(false);

  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) co_return;
  co_await player->AuthenticatedTask();
  // The store can go away during the wait, so the pointer is fetched again instead of reusing the
  // one from before.
  player = PlayerDataController::Instanse();
  if (player == nullptr) co_return;

  SetObjectsView(mainDataBlocks, true);
  SetObjectsView(mainLoadingObjects, false);
  if (playerNameInput) {
    playerNameInput->gameObject()->SetActive(true);
    // Saves the name the player typed and notes in the preferences that it was edited. The store
    // is looked up at the time of the edit, so the listener holds no pointer to it.
    playerNameInput->onEndEdit.AddListener([](const std::string& text) {
      if (PlayerDataController* store = PlayerDataController::Instanse()) store->SetDisplayName(text);
      engine::PlayerPrefs::SetInt("PlayerNameEdited", 1);
    });
  }
  // Runs once immediately with the current name and again on each change. The field is set without
  // notifying, so a name coming from the store is not taken for typing. The placeholder gets the
  // same name, so an emptied field still shows it.
  player->ActualDisplayName.AddListenerAndRun(this, [this](const std::optional<std::string>& name) {
    const std::string shown = name.value_or(std::string());
    if (inputPlaceHolder) inputPlaceHolder->text = shown;
    if (playerNameInput) playerNameInput->SetTextWithoutNotify(shown);
  });
  UpdateStatus();

  // The click handlers hold a Ref and test it first, so a click that arrives after the window is
  // gone does nothing.
  engine::Ref<PlayerProfile> self(this);
  if (backButton) {
    backButton->onClick.AddListener([self] {
      if (!self) return;
      MainSoundManager::PlayUI("ButtonClick_Small");
      // Raised before Back, while the window still exists.
      onUpdateName.Invoke();
      self->Back();
    });
  }
  if (settingsButton) {
    settingsButton->onClick.AddListener([self] {
      if (!self) return;
      MainSoundManager::PlayUI("ButtonClick_Small");
      engine::Task<void> closed = UIManager::Settings();
    });
  }
  player->ExperienceData.AddListenerAndRun(
      this, [this](const std::optional<RPGController::ExperienceData>& data) { UpdateLevelXP(data); });
  ShowProgressRewards();
  MainSoundManager::PlayUI("PlayerProfile_Show");

  // The name, level and cards are already usable while this wait runs. Afterwards the local store
  // pointer is not used again; SetRatingTableView fetches its own.
  co_await player->UpdateLeaderboard();
  SetObjectsView(ratingDataBlocks, true);
  SetObjectsView(ratingLoadingObjects, false);
  SetRatingTableView();
  MainSoundManager::PlayUI("PlayerProfile_LeaderboardLoaded");
}

// The card texts are fixed when a card is built, so a change of language has to rebuild the cards.
// The listener is tied to the enabled state and its id is kept for OnDisable.
void PlayerProfile::OnEnable() {
  engine::Ref<PlayerProfile> self(this);
  _languageListener = Localization::Instanse()->OnLanguageChanged.Add([self] {
    if (self) self->ShowProgressRewards();
  });
}

void PlayerProfile::OnDisable() {
  // An id of 0 means no listener is registered. Resetting it keeps a second call from removing the
  // same id twice.
  if (_languageListener != 0) Localization::Instanse()->OnLanguageChanged.Remove(_languageListener);
  _languageListener = 0;
}

// The base dialog's update has to run as well. The status is then refreshed each time the
// countdown drops below zero, because the remaining time changes without any store event.
void PlayerProfile::Update() {
  AbstractDialog::Update();
  _time -= engine::Time::deltaTime();
  if (_time < 0.f) {
    _time = _updateTime;
    UpdateStatus();
  }
}

void PlayerProfile::UpdateStatus() {
  PlayerDataController* player = PlayerDataController::Instanse();
  // Without a store the player counts as having no status.
  statusObject.SetView(player != nullptr ? player->Status() : PremiumStatus::NoStatus);
}

void PlayerProfile::StatusItem::SetImageSprite(const StatusImage& image, PremiumStatus status) {
  if (!image.image) return;
  switch (status) {
    case PremiumStatus::Gold:
      image.image->SetSpriteName(image.goldStatusSpriteName);
      break;
    case PremiumStatus::Silver:
      image.image->SetSpriteName(image.silverStatusSpriteName);
      break;
    case PremiumStatus::NoStatus:
      image.image->SetSpriteName(image.noStatusSpriteName);
      break;
  }
}

void PlayerProfile::StatusItem::SetView(PremiumStatus status) const {
  SetImageSprite(icon, status);
  SetImageSprite(rim, status);
  UpdateText(status);
}

// Gold and silver show the time left until their own expiry. The last branch covers no status and
// also a premium status without a store, where there is no expiry to read.
void PlayerProfile::StatusItem::UpdateText(PremiumStatus status) const {
  if (!label.text) return;
  PlayerDataController* player = PlayerDataController::Instanse();
  const auto now = std::chrono::system_clock::now();
  if (status == PremiumStatus::Gold && player != nullptr) {
    label.text->text = RemainingStatusTime(player->GoldStatusExpiration, now);
    label.text->SetColor(label.goldStatusColor);
  } else if (status == PremiumStatus::Silver && player != nullptr) {
    label.text->text = RemainingStatusTime(player->SilverStatusExpiration, now);
    label.text->SetColor(label.silverStatusColor);
  } else {
    label.text->text = Localization::Instanse()->Item("StatusView.NoStatus");
    label.text->SetColor(label.noStatusColor);
  }
}

void PlayerProfile::UpdateLevelXP(const std::optional<RPGController::ExperienceData>& data) {
  // No record yet leaves the level and the bar as they are.
  if (!data) return;
  ShowLevel(data->level);
  ShowXP(data->xp, data->xpMax);
}

void PlayerProfile::ShowLevel(int level) {
  if (playerLevel) playerLevel->text = std::to_string(level);
}

void PlayerProfile::ShowXP(int xp, int levelMaxXP) {
  // Shares the drawing function with the home base badge, so both show experience in the same way.
  ShowExperienceBar(playerExperience.label.get(), playerExperience.image.get(), xp, levelMaxXP, kMinFill);
}

// Rebuilds the cards for the current level and the two after it. At level 4 these are 4, 5 and 6;
// if the config ends at 5, the third card removes itself. Safe to repeat, since the earlier cards
// are destroyed first.
void PlayerProfile::ShowProgressRewards() {
  if (!progressRewardDonor) return;
  progressRewardDonor->gameObject()->SetActive(false);
  PlayerDataController* player = PlayerDataController::Instanse();
  // Before an experience record exists the cards start from level 1.
  const int current = player != nullptr && player->ExperienceData.Value() ? player->ExperienceData.Value()->level : 1;
  for (const engine::Ref<PlayerProgressRewardItem>& card : progressItemsList) {
    // The Ref is tested because a card past the last configured level has already destroyed
    // itself.
    if (card) engine::Destroy(card->gameObject());
  }
  progressItemsList.clear();
  for (int i = 0; i < 3; ++i) {
    PlayerProgressRewardItem* card = engine::Instantiate(progressRewardDonor.get(), progressRewardRoot.get());
    card->gameObject()->SetActive(true);
    // Entered in the list before UpdateView, which may destroy the card.
    progressItemsList.emplace_back(card);
    card->UpdateView(current, current + i);
  }
}

// Needs a donor row; SetRatingTableView checks for it before any row is made. The donor is
// inactive, so the copy has to be switched on.
PlayerRatingLeaderboardItem* PlayerProfile::NewRow() {
  engine::Transform* parent = leaderBoardItemDonor->transform()->parent();
  PlayerRatingLeaderboardItem* row = engine::Instantiate(leaderBoardItemDonor.get(), parent);
  row->gameObject()->SetActive(true);
  _rows.emplace_back(row);
  return row;
}

// Adds the top entries, a gap row, the bottom entries and a closing gap row. A list that has not
// arrived counts as empty. Earlier rows are not removed, so it runs once per window, at the end of
// StartSequence.
void PlayerProfile::SetRatingTableView() {
  if (!leaderBoardItemDonor) return;
  PlayerDataController* player = PlayerDataController::Instanse();
  if (player == nullptr) return;
  const auto top = player->LeaderboardTop.Value().value_or(std::vector<PlayerDataController::LeaderboardEntry>{});
  const auto bottom = player->LeaderboardBottom.Value().value_or(std::vector<PlayerDataController::LeaderboardEntry>{});
  for (const PlayerDataController::LeaderboardEntry& entry : top) CreateLeaderBoardItem(entry);
  CreateEmptyLeaderBoardItem();
  for (const PlayerDataController::LeaderboardEntry& entry : bottom) CreateLeaderBoardItem(entry);
  CreateEmptyLeaderBoardItem();
}

void PlayerProfile::CreateLeaderBoardItem(const PlayerDataController::LeaderboardEntry& entry) {
  PlayerRatingLeaderboardItem* row = NewRow();
  // Position counts from zero, so the entry at position 0 is shown as "1.".
  row->SetNumber(engine::Format("{0}.", entry.Position + 1));
  // The name is shown as plain text, never as markup.
  if (row->playerName) row->playerName->SetSupportRichText(false);
  row->SetPlayerName(entry.DisplayName.empty() ? std::string("Player") : entry.DisplayName);
  row->SetRating(std::to_string(entry.StatValue));
  PlayerDataController* player = PlayerDataController::Instanse();
  // The own row is found by player id, not by name, so another player with the same name is not
  // highlighted.
  const bool own = player != nullptr && entry.PlayerId == player->ID();
  row->SetColor(own);
  // The line above the table is filled from the own entry, so it changes only when that entry is
  // in one of the two lists.
  if (own) SetRating(entry.Position + 1);
}

// Stands for the places left out between and after the two lists.
void PlayerProfile::CreateEmptyLeaderBoardItem() {
  PlayerRatingLeaderboardItem* row = NewRow();
  row->SetNumber("...");
  row->SetPlayerName(".....");
  row->SetRating("....");
  row->SetColor(false);
}

void PlayerProfile::SetRating(int place) {
  PlayerDataController* player = PlayerDataController::Instanse();
  if (!playerRating) return;
  // The line contains the player's chosen name, which must appear as plain text here too.
  playerRating->SetSupportRichText(false);
  playerRating->text = engine::Format("{0}. {1}", place, player != nullptr ? player->DisplayName() : std::string());
}

void PlayerProfile::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(backButton);
  map.Remap(settingsButton);
  map.Remap(playerNameInput);
  map.Remap(inputPlaceHolder);
  map.Remap(statusObject.icon.image);
  map.Remap(statusObject.rim.image);
  map.Remap(statusObject.label.text);
  map.Remap(playerLevel);
  map.Remap(playerExperience.label);
  map.Remap(playerExperience.image);
  map.Remap(progressRewardDonor);
  map.Remap(progressRewardRoot);
  for (auto& card : progressItemsList) map.Remap(card);
  map.Remap(playerRating);
  map.Remap(leaderBoardItemDonor);
  // The block lists are remapped element by element; a further list of parts has to be added to
  // this set.
  for (auto* list : {&mainDataBlocks, &mainLoadingObjects, &ratingDataBlocks, &ratingLoadingObjects}) {
    for (auto& object : *list) map.Remap(object);
  }
}

// ---------------------------------------------------------------- leaderboard widget

LeaderboardRating* LeaderboardRating::Build(engine::GameObject& parent) {
  engine::GameObject* root = Block(parent, "LeaderboardRating", Vector2(0.5f, 0.9f), Vector2(300.f, 80.f));
  auto* widget = root->AddComponent<LeaderboardRating>();
  widget->_background = Block(*root, "Background", Vector2(0.5f), Vector2(300.f, 80.f));
  widget->_icon = Block(*root, "Icon", Vector2(0.1f, 0.5f), Vector2(40.f));
  widget->_ratingText = PlacedLabel(*root, "Rating", Vector2(0.6f, 0.5f), Vector2(100.f, 30.f));
  widget->_nicknameText = PlacedLabel(*root, "Nickname", Vector2(0.3f, 0.5f), Vector2(120.f, 30.f));
  // A second number at the same spot as the rating label. It carries the old place away while the
  // rating label fades in the new one.
  widget->_moveRatingText = PlacedLabel(*root, "MovingRating", Vector2(0.6f, 0.5f), Vector2(100.f, 30.f));
  // Offsets from the centre, so that the arrows lie above and below the value at any size.
  const auto arrow = [&](const char* name, float y) {
    engine::GameObject* object = windowparts::Child(*root, name);
    windowparts::Place(*object, Vector2(0.5f), Vector2(110.f, y), Vector2(30.f));
    auto* image = object->AddComponent<engine::Image>();
    image->SetRaycastTarget(false);
    return image;
  };
  widget->_upArrow = arrow("UpArrow", 25.f);
  widget->_downArrow = arrow("DownArrow", -25.f);
  return widget;
}

void LeaderboardRating::Start() {
  // A missing part is entered as null and skipped by SetShown, so hiding everything works before
  // the parts are checked.
  _all = {_background,
          _icon,
          _ratingText ? _ratingText->gameObject() : nullptr,
          _nicknameText ? _nicknameText->gameObject() : nullptr,
          _moveRatingText ? _moveRatingText->gameObject() : nullptr,
          _upArrow ? _upArrow->gameObject() : nullptr,
          _downArrow ? _downArrow->gameObject() : nullptr};
  for (const engine::Ref<engine::GameObject>& object : _all) SetShown(object, false);
  PlayerDataController* player = PlayerDataController::Instanse();
  // Until the tutorial is completed nothing is connected and the whole widget stays hidden.
  if (player == nullptr || !player->TutorialMainState.Value().Contains("TutorialCompleted")) return;
  // The animation methods use these five parts without testing them, so the widget stops here if
  // one is missing. The background and the icon are left out of the check because SetShown accepts
  // null.
  if (!_ratingText || !_nicknameText || !_moveRatingText || !_upArrow || !_downArrow) {
    engine::Debug::LogError("LeaderboardRating: a part is missing", this);
    return;
  }
  // Has to come before the place listener, which runs at once and may start animations that need
  // these positions.
  InitPositions();
  player->ActualDisplayName.AddListenerAndRun(
      this, [this](const std::optional<std::string>& name) { ShowDisplayName(name); });
  player->LeaderboardRating.AddListenerAndRun(this, [this](const int& value) { ChangePlace(value); });
  // Covers a store that has no place yet: the place saved last time is shown instead. With nothing
  // saved the value is 0 and the widget stays hidden.
  ChangePlace(engine::PlayerPrefs::GetInt(kPrefsPlace, 0));
}

// Records the resting positions once, before anything moves. Read later, they could be taken in
// the middle of a flight. The text targets keep the label's x and z and take only the height of an
// arrow: _upTextPos lies at the down arrow's height and _downTextPos at the up arrow's.
void LeaderboardRating::InitPositions() {
  _ratingTextPosition = _moveRatingText->transform()->position();
  _upArrowPosition = _upArrow->transform()->position();
  _downArrowPosition = _downArrow->transform()->position();
  _upTextPos = Vector3(_ratingTextPosition.x, _downArrowPosition.y, _ratingTextPosition.z);
  _downTextPos = Vector3(_ratingTextPosition.x, _upArrowPosition.y, _ratingTextPosition.z);
}

void LeaderboardRating::ShowDisplayName(const std::optional<std::string>& name) {
  if (!_nicknameText) return;
  const std::string value = name.value_or(std::string());
  // An empty name keeps whatever the label shows.
  if (value.empty()) return;
  _nicknameText->SetSupportRichText(false);
  // Up to 10 characters stay whole; longer names are cut to 9 and dotted, so "ABCDEFGHIJK" becomes
  // "ABCDEFGHI...".
  _nicknameText->text = value.size() > 10 ? engine::Format("{0}...", value.substr(0, 9)) : value;
}

void LeaderboardRating::ChangePlace(int newPlace) {
  // 0 means the place is unknown and changes nothing.
  if (newPlace == 0) return;
  SetShown(_background, true);
  SetShown(_icon, true);
  if (_nicknameText) _nicknameText->gameObject()->SetActive(true);
  // The old place must be read before the new one is saved. With nothing saved the default is the
  // new place, so the first value appears without an animation.
  const int old = engine::PlayerPrefs::GetInt(kPrefsPlace, newPlace);
  engine::PlayerPrefs::SetInt(kPrefsPlace, newPlace);
  ShowPlace(old, newPlace);
  ShowArrow(old, newPlace);
}

// Shortens by integer division, which rounds down: 9999 stays "9999", 10000 gives "10k" and 12999
// gives "12k". The larger units start just above the round number, so 1000000 is "1000k" and
// 1000001 is "1M".
std::string LeaderboardRating::StringPlaceNumber(int number) {
  if (number >= 1000000001) return engine::Format("{0}B", number / 1000000000);
  if (number >= 1000001) return engine::Format("{0}M", number / 1000000);
  if (number >= 10000) return engine::Format("{0}k", number / 1000);
  return std::to_string(number);
}

void LeaderboardRating::ShowPlace(int oldPlace, int newPlace) {
  const std::string oldText = StringPlaceNumber(oldPlace);
  const std::string newText = StringPlaceNumber(newPlace);
  // Compares the shortened texts, not the numbers. From 12100 to 12900 both read "12k", so the
  // number stands still, although ShowArrow still reacts to the change.
  if (oldText == newText) {
    _ratingText->text = newText;
    _ratingText->gameObject()->SetActive(true);
    return;
  }
  _moveRatingText->text = oldText;
  _ratingText->text = newText;
  // A smaller number is a better place and counts as moving up.
  if (newPlace < oldPlace) {
    AnimateUpText();
  } else {
    AnimateDownText();
  }
}

// Two routines run side by side: the old number slides to _upTextPos and fades out in 1 second,
// then is hidden, while the new number stays in place and fades in over 1.5 seconds.
void LeaderboardRating::AnimateUpText() {
  engine::Ref<engine::Text> moving = _moveRatingText;
  StartRoutine(MoveAndFade(_moveRatingText.get(), 1.f, _ratingTextPosition, _upTextPos, 1.f, 0.f, [moving] {
    if (moving) moving->gameObject()->SetActive(false);
  }));
  StartRoutine(MoveAndFade(_ratingText.get(), 1.5f, _ratingTextPosition, _ratingTextPosition, 0.f, 1.f, [] {}));
}

// The counterpart for a worse place: the old number leaves towards _downTextPos and the new one
// fades in a little more slowly, over 1.9 seconds.
void LeaderboardRating::AnimateDownText() {
  engine::Ref<engine::Text> moving = _moveRatingText;
  StartRoutine(MoveAndFade(_moveRatingText.get(), 1.f, _ratingTextPosition, _downTextPos, 1.f, 0.f, [moving] {
    if (moving) moving->gameObject()->SetActive(false);
  }));
  StartRoutine(MoveAndFade(_ratingText.get(), 1.9f, _ratingTextPosition, _ratingTextPosition, 0.f, 1.f, [] {}));
}

// Works on the exact places, so any real change shows an arrow, even if the shortened number looks
// the same.
void LeaderboardRating::ShowArrow(int oldPlace, int newPlace) {
  if (oldPlace == newPlace) {
    _upArrow->gameObject()->SetActive(false);
    _downArrow->gameObject()->SetActive(false);
  } else if (newPlace < oldPlace) {
    AnimateUpArrow();
  } else {
    AnimateDownArrow();
  }
}

// The arrow glides from its own resting place to that of the other arrow while it fades out.
// MoveAndFade puts it back at the start each time, so it needs no reset after a run.
void LeaderboardRating::AnimateUpArrow() {
  engine::Ref<engine::Image> arrow = _upArrow;
  StartRoutine(MoveAndFade(_upArrow.get(), 1.f, _upArrowPosition, _downArrowPosition, 1.f, 0.f, [arrow] {
    if (arrow) arrow->gameObject()->SetActive(false);
  }));
}

void LeaderboardRating::AnimateDownArrow() {
  engine::Ref<engine::Image> arrow = _downArrow;
  StartRoutine(MoveAndFade(_downArrow.get(), 1.f, _downArrowPosition, _upArrowPosition, 1.f, 0.f, [arrow] {
    if (arrow) arrow->gameObject()->SetActive(false);
  }));
}

// Moves and fades one graphic over `time` seconds, one step per frame. `onComplete` runs when the
// time is up, but not if the graphic is missing or is destroyed on the way.
engine::Routine LeaderboardRating::MoveAndFade(engine::Graphic* graphic, float time, Vector3 start, Vector3 end,
                                               float startAlfa, float endAlfa, std::function<void()> onComplete) {
  engine::Ref<engine::Graphic> target(graphic);
  if (!target) co_return;
  target->transform()->SetPosition(start);
  target->gameObject()->SetActive(true);
  // Both colours are taken from the graphic and differ only in alpha, so its tint is kept.
  engine::Color startColor = target->color();
  startColor.a = startAlfa;
  engine::Color endColor = target->color();
  endColor.a = endAlfa;
  const float endTime = engine::Time::time() + time;
  float t = engine::Time::time();
  while (true) {
    // Tested again after each frame, because the graphic can be destroyed while the routine waits.
    if (!target) co_return;
    if (t >= endTime) {
      if (onComplete) onComplete();
      co_return;
    }
    // The share of time left, running from 1 down towards 0. With 0.5 of 1.5 seconds left it is
    // about 0.33, and a fade from 0 to 1 stands at 1 + (0 - 1) * 0.33, about 0.67.
    const float p = time > 0.f ? (endTime - t) / time : 0.f;
    const auto mix = [p](float e, float s) { return e + (s - e) * p; };
    target->SetColor({mix(endColor.r, startColor.r), mix(endColor.g, startColor.g), mix(endColor.b, startColor.b),
                      mix(endColor.a, startColor.a)});
    const float q = std::clamp(p, 0.f, 1.f);
    target->transform()->SetPosition(end + (start - end) * q);
    t = engine::Time::time();
    co_await engine::NextFrame{};
  }
}

void LeaderboardRating::AddRating(int delta) {
  PlayerDataController* player = PlayerDataController::Instanse();
  // Goes through the store, not the labels, so the listener set in Start shows the change. A
  // negative delta improves the place: 40 with -5 becomes 35.
  if (player != nullptr) player->LeaderboardRating.SetValue(player->LeaderboardRating.Value() + delta);
}

void LeaderboardRating::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_background);
  map.Remap(_icon);
  map.Remap(_ratingText);
  map.Remap(_nicknameText);
  map.Remap(_moveRatingText);
  map.Remap(_upArrow);
  map.Remap(_downArrow);
}

// ---------------------------------------------------------------- status indicator

void StatusView::Update() {
  PlayerDataController* player = PlayerDataController::Instanse();
  const PremiumStatus status = player != nullptr ? player->Status() : PremiumStatus::NoStatus;
  PlayerInputController* input = PlayerInputController::Instance();
  // Counts as battle when the player has an input controller that may shoot; without a controller
  // the calm set of objects is used.
  const bool battle = input != nullptr && input->CanShoot();
  // The six objects cover both situations for each of the three statuses, and the conditions
  // exclude each other, so one is shown at a time.
  SetShown(NoStatus, !battle && status == PremiumStatus::NoStatus);
  SetShown(Silver, !battle && status == PremiumStatus::Silver);
  SetShown(Gold, !battle && status == PremiumStatus::Gold);
  SetShown(BattleNoStatus, battle && status == PremiumStatus::NoStatus);
  SetShown(BattleSilver, battle && status == PremiumStatus::Silver);
  SetShown(BattleGold, battle && status == PremiumStatus::Gold);
  // Without a premium status there is no time to show and the timer texts are left alone. Past
  // this line the store is known to exist.
  if (status == PremiumStatus::NoStatus || player == nullptr) return;
  const std::string left =
      RemainingStatusTime(status == PremiumStatus::Gold ? player->GoldStatusExpiration : player->SilverStatusExpiration,
                          std::chrono::system_clock::now());
  for (const engine::Ref<engine::Text>& text : TimerTexts) {
    if (text) text->text = left;
  }
}

void StatusView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(NoStatus);
  map.Remap(Silver);
  map.Remap(Gold);
  map.Remap(BattleNoStatus);
  map.Remap(BattleSilver);
  map.Remap(BattleGold);
  for (auto& text : TimerTexts) map.Remap(text);
}
