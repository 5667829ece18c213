/*
 * Presents a reward as a loot box to tap, then shows its lines with a claim button and, for some
 * tasks, a video that pays again. The one-argument SetReward parks the reward in RewardManager and
 * Awake takes it out, so it has to be parked before the window is created. Awake builds the lines
 * and asks for a level's payment while the lines are still hidden. Opening the box leads through
 * the animation-ended event to Show, which reveals them. Claim and a finished video both end in
 * Close, and _closing keeps later clicks and events from acting again.
 */
#include "ui/RewardWindow.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "analytics/Metrica.h"
#include "content/MapsConfig.h"
#include "economy/AdsManager.h"
#include "economy/RewardManager.h"
#include "foundations/MainSoundManager.h"
#include "foundations/MediaManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/ui/WindowParts.h"
#include "seams/PlayerBadgeView.h"
#include "seams/PlayerDataController.h"
#include "ui/GameplayHUD.h"
#include "ui/MenuWidgets.h"
#include "ui/ShopWindowParts.h"

using engine::Format;
using engine::Vector2;

// ---- data and lines

const RewardData::RewardItem* RewardData::GetRewardItem(const std::string& nameId) const {
  // The pointer returned leads into items, so it holds only until that vector changes. An unknown
  // id gives null, which CreateKindItem turns into an empty sprite name.
  auto found = std::find_if(items.begin(), items.end(), [&](const RewardItem& item) { return item.nameId == nameId; });
  return found == items.end() ? nullptr : &*found;
}

bool AbstractRewardItem::IsCompatible(const std::string& rewardId) const {
  return std::find(compatibleRewardIds.begin(), compatibleRewardIds.end(), rewardId) != compatibleRewardIds.end();
}

void AbstractRewardItem::SetText(std::string text) {
  if (description) description->text = std::move(text);
}

void SimpleRewardItem::Init(const std::string& spriteName, std::string text, const std::vector<std::string>&) {
  if (imageIcon) imageIcon->SetSpriteName(spriteName);
  SetText(std::move(text));
}

void SimpleRewardItem::RemapReferences(const engine::ObjectRemap& map) {
  AbstractRewardItem::RemapReferences(map);
  map.Remap(imageIcon);
}

// The sprite name is a scene's name here, looked up in SceneSprites rather than set on an atlas
// image. The mode icon is a hidden pattern, cloned beside itself for each mode. Nothing clears
// earlier clones, so Init is meant for one call per line; a second would add the icons again.
void MapModeRewardItem::Init(const std::string& spriteName, std::string text,
                             const std::vector<std::string>& additionalSpriteNames) {
  if (mapIcon) mapIcon->SetSprite(SceneSprites::Instanse()->TryGetSprite(spriteName));
  SetText(std::move(text));
  if (!modeIcon) return;
  modeIcon->gameObject()->SetActive(false);
  for (const std::string& mode : additionalSpriteNames) {
    engine::GameObject* clone = engine::Instantiate(modeIcon->gameObject(), modeIcon->transform()->parent());
    clone->SetActive(true);
    auto* icon = clone->GetComponent<engine::AtlasImage>();
    icon->SetSpriteName(mode);
    _modeIcons.emplace_back(icon);
  }
}

void MapModeRewardItem::RemapReferences(const engine::ObjectRemap& map) {
  AbstractRewardItem::RemapReferences(map);
  map.Remap(mapIcon);
  map.Remap(modeIcon);
}

void ClaimRewardButton::Start() {
  if (!button) return;
  engine::Ref<ClaimRewardButton> self(this);
  button->onClick.AddListener([self] {
    if (!self) return;
    if (PlayerDataController* player = PlayerDataController::Instanse()) player->ClaimRewardForLevelUp(self->level);
  });
}

// ---- the window's parts

void RewardWindow::ObjTextItem::Show(std::string text) {
  if (label) label->text = std::move(text);
  Show();
}
void RewardWindow::ObjTextItem::Show() {
  if (obj) obj->SetActive(true);
}
void RewardWindow::ObjTextItem::Hide() {
  if (obj) obj->SetActive(false);
}

void RewardWindow::SetReward(PlayerConfig::TypedReward reward) { RewardManager::currentReward = std::move(reward); }

// Falls back to a search of the scene when the cached reference is empty, for instance after its
// window was destroyed.
RewardWindow* RewardWindow::instance() {
  if (!_instance) _instance = engine::Ref<RewardWindow>(engine::FindObjectOfType<RewardWindow>());
  return _instance.get();
}

// ---- creation

void RewardWindow::Awake() {
  AbstractDialog::Awake();
  _instance = engine::Ref<RewardWindow>(this);
  RewardManager::openWindow = engine::Ref<AbstractDialog>(this);
  // The window takes the reward: one reward is shown by one window.
  _reward = std::move(RewardManager::currentReward);
  // Moving out of an optional leaves it engaged, so this reset is what keeps a second window from
  // presenting the same reward.
  RewardManager::currentReward.reset();
  if (!_reward) {
    engine::Debug::LogWarning("RewardWindow: no reward to show", this);
    _closing = true;
    engine::Destroy(gameObject());
    return;
  }
  // Kept apart from _reward, which Close clears, because OnDisable still needs it to know whether
  // the sound effects were muted.
  _showLootbox = _reward->showLootbox;
  engine::Ref<RewardWindow> self(this);
  if (claimButton) {
    claimButton->onClick.AddListener([self] {
      if (self) self->ClaimClick();
    });
  }
  // The video pays a task's claim once more: without the backend's payment there is none to pay.
  if (_reward->type == PlayerConfig::RewardType::TaskComplete && !_reward->reward.paymentId.empty()) {
    if (showAdButton) {
      showAdButton->onClick.AddListener([self] {
        if (self) self->ShowAdClick();
      });
    }
  } else {
    shopwindows::SetShown(showAdButton, false);
  }
  if (lootBoxButton) {
    lootBoxButton->onClick.AddListener([self] {
      if (self) self->OpenLootBox();
    });
  }
  for (const auto& donor : rewardItemDonors) {
    if (donor) donor->gameObject()->SetActive(false);
  }
  // DisableUI has to come before Generate: it hides the level and reward captions, one of which
  // Generate switches on. Their parent is in uiList and stays hidden, so the caption itself
  // appears only with Show.
  DisableUI();
  Generate();
  if (_showLootbox) {
    if (MediaManager* media = MediaManager::Instance()) media->MuteSFX();
    MainSoundManager::PlayUI("RewardWindow_Show");
    // The lambda takes the window as a parameter and captures nothing: a coroutine's parameters
    // are copied into its frame, while captures would be lost with the temporary lambda. The same
    // holds for the routine in OpenLootBox.
    _showOpenItCor = StartRoutine([](RewardWindow* window) -> engine::Routine {
      co_await engine::WaitForSeconds{window->openItShowDelay};
      window->openItItem.Show();
    }(this));
    return;
  }
  // Nothing to present: taken at once.
  onRewardClaimed.Invoke();
  engine::Task<void> content = GameGUIManager::InitDownloadDLC();
  _closing = true;
  engine::Destroy(gameObject());
}

void RewardWindow::OnEnable() {
  // An id of 0 or more means already subscribed, and -1 means not. The event belongs to the class
  // and not to one box, so OnDisable has to take the listener off again.
  if (_animationEndedListener >= 0) return;
  engine::Ref<RewardWindow> self(this);
  _animationEndedListener = GiftObjectAnimationController::onAnimationEnded.Add([self] {
    if (self && !self->_closing) self->Show();
  });
}

void RewardWindow::OnDisable() {
  if (_animationEndedListener >= 0) GiftObjectAnimationController::onAnimationEnded.Remove(_animationEndedListener);
  _animationEndedListener = -1;
  if (_showLootbox) {
    if (MediaManager* media = MediaManager::Instance()) media->UnMuteSFX();
  }
}

void RewardWindow::OnDestroy() {
  // Cleared only if it still names this window, as a newer one may have registered itself in its
  // own Awake before this one is destroyed.
  if (RewardManager::openWindow.get() == this) RewardManager::openWindow = {};
  AbstractDialog::OnDestroy();
}

// ---- presentation

void RewardWindow::Show() {
  MainSoundManager::PlayUI("RewardWindow_ShowRewards");
  EnableUI();
}

// Stopping the routine matters when the box is opened before openItShowDelay has passed: the hint
// would otherwise appear over a box already opening.
void RewardWindow::HideOpenItText() {
  if (_showOpenItCor) StopRoutine(_showOpenItCor);
  _showOpenItCor = {};
  openItItem.Hide();
}

void RewardWindow::EnableUI() {
  for (const auto& part : uiList) {
    if (part) part->SetActive(true);
  }
}

void RewardWindow::DisableUI() {
  for (const auto& part : uiList) {
    if (part) part->SetActive(false);
  }
  openItItem.Hide();
  newLevelItem.Hide();
  rewardsItem.Hide();
}

// A second tap is ignored once the box is active. After lootBoxOpeningTime the routine reports the
// end of the animation, and the listener from OnEnable then calls Show. The box is held by Ref
// since it may be gone by then.
void RewardWindow::OpenLootBox() {
  if (!lootBox || lootBox->active()) return;
  lootBox->Activate();
  HideOpenItText();
  // The end of the box's opening: the animation event at the end of its clip.
  engine::Ref<GiftObjectAnimationController> box = lootBox;
  StartRoutine([](engine::Ref<GiftObjectAnimationController> box, float seconds) -> engine::Routine {
    co_await engine::WaitForSeconds{seconds};
    if (box) box->OnAnimationEnded();
  }(box, lootBoxOpeningTime));
}

// ---- the reward

void RewardWindow::Generate() {
  if (!_reward) return;
  SetReward(_reward->type, _reward->id, _reward->reward);
}

// Runs once from Awake and again after a finished video. Each run adds its lines to those already
// there, so a task worth 100 coins ends with two lines of 100. _generated tells the runs apart for
// the payments: a level is paid on the first run only, a task on a later one.
void RewardWindow::SetReward(PlayerConfig::RewardType type, int levelId, const PlayerConfig::Reward& reward) {
  const bool task = type == PlayerConfig::RewardType::TaskComplete;
  const bool first = _generated++ == 0;
  if (reward.money > 0) {
    if (task) PlayerBadgePaths::coinsParticlesPathType = ParticlePathType::FromTasksToBadge;
    CreateMoneyItem(reward.money);
  }
  if (reward.xp > 0) {
    if (task) PlayerBadgePaths::experienceParticlesPathType = ParticlePathType::FromTasksToBadge;
    CreateXPItem(reward.xp);
  }
  for (const PlayerConfig::Booster& booster : reward.boosters) {
    if (booster.count > 0) CreateBoosterItem(booster);
  }
  for (const PlayerConfig::Map& map : reward.maps) CreateMapItem(map);
  PlayerDataController* player = PlayerDataController::Instanse();
  if (type == PlayerConfig::RewardType::LevelUp) {
    newLevelItem.Show(std::to_string(levelId));
    rewardsItem.Hide();
    // The backend pays the level's reward from its own table, once.
    if (first && player != nullptr) player->ClaimRewardForLevelUp(levelId);
    NewLevelAnalytics(levelId);
  } else if (task) {
    rewardsItem.Show();
    newLevelItem.Hide();
    // Paid when the task was claimed; a later listing is the video's second payment of it.
    if (!first && player != nullptr) {
      engine::Task<bool> paid = player->ClaimTaskRewardAgain(reward.paymentId);
      (void)paid;
    }
  }
}

// A key with no line template is logged by CreateRewardItem and skipped here. A key that has a
// template but no entry in rewardData still gets its line, with an empty sprite name.
AbstractRewardItem* RewardWindow::CreateKindItem(const std::string& key, std::string text) {
  AbstractRewardItem* item = CreateRewardItem(key);
  if (item == nullptr) return nullptr;
  const RewardData::RewardItem* data = rewardData.GetRewardItem(key);
  item->Init(data != nullptr ? data->spriteName : std::string(), std::move(text), {});
  return item;
}

AbstractRewardItem* RewardWindow::CreateMoneyItem(int count) {
  // The constant follows the number directly and must not begin with a digit, because ShownCount
  // reads digits up to the first other character.
  return CreateKindItem("money", Format("+{0}{1}", count, kMoneyColor));
}

AbstractRewardItem* RewardWindow::CreateXPItem(int count) {
  return CreateKindItem("xp", Format("+{0}{1}", count, kExperienceColor));
}

AbstractRewardItem* RewardWindow::CreateBoosterItem(const PlayerConfig::Booster& booster) {
  return CreateKindItem(booster.type, Format("+{0}", booster.count));
}

// Builds a text of the form "scene: mode, mode" from localised names, or from the raw ones when
// there is no localisation. Init gets the untranslated scene and modes, because they serve as
// sprite keys.
AbstractRewardItem* RewardWindow::CreateMapItem(const PlayerConfig::Map& map) {
  AbstractRewardItem* item = CreateRewardItem("map");
  if (item == nullptr) return nullptr;
  MapsConfig* maps = MapsConfig::Instanse();
  const LocalizationHelperAsset* names = maps != nullptr ? maps->LocalizationHelper.get() : nullptr;
  if (names == nullptr) engine::Debug::LogWarning("RewardWindow: no localisation of the maps; their names show", this);
  std::string modes;
  for (const std::string& mode : map.gameModes) {
    if (!modes.empty()) modes += ", ";
    modes += names != nullptr ? names->GetGameModeLocalization(mode, true) : mode;
  }
  const std::string scene = names != nullptr ? names->GetSceneLocalization(map.scene) : map.scene;
  item->Init(map.scene, Format("{0}: {1}", scene, modes), map.gameModes);
  return item;
}

// The first donor that accepts the key wins, so the order of rewardItemDonors decides between
// overlapping ones. The donors are inactive, hence the copy is switched on; it is recorded in
// _lines under its key for ShownCount.
AbstractRewardItem* RewardWindow::CreateRewardItem(const std::string& key) {
  auto donor =
      std::find_if(rewardItemDonors.begin(), rewardItemDonors.end(),
                   [&](const engine::Ref<AbstractRewardItem>& item) { return item && item->IsCompatible(key); });
  if (donor == rewardItemDonors.end()) {
    engine::Debug::LogError(Format("RewardWindow: no line template for the reward {0}", key), this);
    return nullptr;
  }
  engine::GameObject* clone = engine::Instantiate((*donor)->gameObject(), (*donor)->transform()->parent());
  clone->SetActive(true);
  auto* item = clone->GetComponent<AbstractRewardItem>();
  _lines.emplace_back(key, item);
  return item;
}

// Adds up what the visible lines of one kind say, so hidden lines count for nothing until the box
// has opened. Starting at the first digit skips the "+", which from_chars does not accept: two
// lines of "+100" give 200. A number too large for an int leaves count at 0.
int RewardWindow::ShownCount(const std::string& key) const {
  int sum = 0;
  for (const auto& [lineKey, line] : _lines) {
    if (lineKey != key || !line || !line->gameObject()->activeInHierarchy()) continue;
    const std::string text = line->Text();
    const std::size_t digits = text.find_first_of("0123456789");
    if (digits == std::string::npos) continue;
    int count = 0;
    std::from_chars(text.data() + digits, text.data() + text.size(), count);
    sum += count;
  }
  return sum;
}

void RewardWindow::NewLevelAnalytics(int level) { SendAnalytics("NewLevel.Reached", level); }

void RewardWindow::SendAnalytics(const std::string& eventName, int level) {
  Metrica::ReportEvent(eventName, {{"Level", static_cast<long long>(level)}});
}

// ---- claim and video

void RewardWindow::ClaimClick() {
  if (_closing) return;
  MainSoundManager::PlayUI("RewardWindow_ClickClaim");
  Close();
}

void RewardWindow::ShowAdClick() {
  if (_closing) return;
  MainSoundManager::PlayUI("RewardWindow_ClickClaim");
  Metrica::ReportEvent("PlayerTasks.RewardLootbox.WatchVideo.Try");
  AdsManager::AdsItem* video = AdsManager::rewardedVideo();
  if (video == nullptr) {
    engine::Debug::LogWarning("RewardWindow: no rewarded video", this);
    return;
  }
  engine::Ref<RewardWindow> self(this);
  video->Show(this, [self] {
    if (self) self->AdvertFinished();
  });
}

// The window may have been closed while the video ran. Generate has to precede Close, which clears
// _reward and would leave nothing to pay or show.
void RewardWindow::AdvertFinished() {
  if (_closing) return;
  Metrica::ReportEvent("PlayerTasks.RewardLootbox.WatchVideo.Success");
  Generate();
  Close();
}

// _closing is set first, so a click arriving while the listeners of onRewardClaimed run is
// ignored. _reward is still touched after Back, so Back must leave this object alive until Close
// returns.
void RewardWindow::Close() {
  _closing = true;
  onRewardClaimed.Invoke();
  Back();
  engine::Task<void> content = GameGUIManager::InitDownloadDLC();
  _reward.reset();
}

void RewardWindow::RemapReferences(const engine::ObjectRemap& map) {
  AbstractDialog::RemapReferences(map);
  openItItem.Remap(map);
  newLevelItem.Remap(map);
  rewardsItem.Remap(map);
  for (auto& part : uiList) map.Remap(part);
  map.Remap(claimButton);
  map.Remap(showAdButton);
  for (auto& donor : rewardItemDonors) map.Remap(donor);
  map.Remap(lootBox);
  map.Remap(lootBoxButton);
}

// ---- the template

namespace {

using windowparts::Child;
using windowparts::Label;

// A hidden line template: an icon and its text, for the keys given.
template <class Item>
Item* LineTemplate(engine::GameObject& parent, const char* name, std::vector<std::string> keys) {
  engine::GameObject* line = Child(parent, name);
  windowparts::Place(*line, Vector2(0.5f), Vector2(0.f), Vector2(500.f, 60.f));
  auto* item = line->AddComponent<Item>();
  item->compatibleRewardIds = std::move(keys);
  item->description = Label(*line, "Description");
  line->SetActive(false);
  return item;
}

}  // namespace

engine::GameObject* RewardWindow::RegisterTemplate() {
  auto* window = shopwindows::NewWindow<RewardWindow>("RewardWindow");
  engine::GameObject* root = window->gameObject();
  // These keys must match those given to the line templates below. A booster needs both: without a
  // template it gets no line, and without an entry here no icon. Maps have no entry because their
  // picture is found by the scene's name.
  window->rewardData.items = {{"money", "icon-money@3x"}, {"xp", "icon-force@3x"}, {"booster_antideath", "antideath"}};

  // The loot box in the middle; its open button is the box a player taps.
  engine::GameObject* box = Child(*root, "LootBox");
  windowparts::Place(*box, Vector2(0.5f), Vector2(0.f), Vector2(300.f, 300.f));
  auto* gift = box->AddComponent<GiftObjectAnimationController>();
  gift->giftRoot = Child(*box, "Gift")->transform();
  gift->moveZ = gift->giftRoot->gameObject()->transform();
  engine::Button* open = windowparts::LabelledButton(*box, "OpenBox", "OPEN", Vector2(0.5f), Vector2(0.f));
  gift->openBoxButton = open->gameObject();
  window->lootBox = gift;
  window->lootBoxButton = open;
  engine::GameObject* hint = Child(*root, "OpenIt");
  windowparts::Place(*hint, Vector2(0.5f, 0.8f), Vector2(0.f), Vector2(400.f, 60.f));
  window->openItItem = {hint, Label(*hint, "Label", "TAP TO OPEN")};

  // The captions, the lines and the buttons come once the box has opened.
  engine::GameObject* captions = Child(*root, "Captions");
  windowparts::Place(*captions, Vector2(0.5f, 0.9f), Vector2(0.f), Vector2(600.f, 80.f));
  engine::GameObject* newLevel = Child(*captions, "NewLevel");
  Label(*newLevel, "Title", "NEW LEVEL");
  window->newLevelItem = {newLevel, Label(*newLevel, "Level")};
  engine::GameObject* rewards = Child(*captions, "Rewards");
  window->rewardsItem = {rewards, Label(*rewards, "Title", "REWARDS")};

  engine::GameObject* lines = Child(*root, "Lines");
  windowparts::Place(*lines, Vector2(0.5f, 0.65f), Vector2(0.f), Vector2(600.f, 300.f));
  auto* simple = LineTemplate<SimpleRewardItem>(*lines, "Line", {"money", "xp", "booster_antideath"});
  simple->imageIcon = Child(*simple->gameObject(), "Icon")->AddComponent<engine::AtlasImage>();
  simple->imageIcon->SetRaycastTarget(false);
  auto* map = LineTemplate<MapModeRewardItem>(*lines, "MapLine", {"map"});
  map->mapIcon = Child(*map->gameObject(), "Map")->AddComponent<engine::Image>();
  map->mapIcon->SetRaycastTarget(false);
  engine::GameObject* modes = Child(*map->gameObject(), "Modes");
  map->modeIcon = Child(*modes, "Mode")->AddComponent<engine::AtlasImage>();
  map->modeIcon->SetRaycastTarget(false);
  window->rewardItemDonors = {simple, map};

  engine::GameObject* buttons = Child(*root, "Buttons");
  windowparts::Stretch(*buttons);
  window->claimButton = windowparts::LabelledButton(*buttons, "Claim", "CLAIM", Vector2(0.3f, 0.15f), Vector2(0.f));
  window->showAdButton = windowparts::LabelledButton(*buttons, "Video", "x2 VIDEO", Vector2(0.7f, 0.15f), Vector2(0.f));
  // These groups stay hidden until Show. The box and its hint are left out because they are needed
  // before that.
  window->uiList = {captions, lines, buttons};

  engine::Resources::RegisterObject(kTemplatePath, root);
  return root;
}
