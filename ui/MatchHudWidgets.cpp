/*
 * Shows the running match on the HUD: teammates, objectives, the delivery run, the coming wave,
 * statistics, coins, downloads and tips. Most of the match widgets subscribe to values of the
 * shared PlayerIndicatorsController, and the rules' goal decides which parts of them work. What
 * has no event here, such as teammates' health or delivered counts, is polled at intervals by
 * Update or a routine. Widgets that get copied have copy constructors that take the layout's
 * wiring and leave live state behind, so a copy must build its own.
 */
#include "ui/MatchHudWidgets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "content/DLCManager.h"
#include "content/DLCManagerSingleton.h"
#include "foundations/AppUtilities.h"
#include "foundations/LobbyState.h"
#include "foundations/Localization.h"
#include "foundations/MainSoundManager.h"
#include "hud/PlayerIndicatorsController.h"
#include "match/AtackWavesIndicatorController.h"
#include "match/ClientAvatar.h"
#include "match/SupplyLoadingArea.h"
#include "match/SupplyUnloadingArea.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/render/ColorUtility.h"
#include "player/RemotePersonConroller.h"
#include "rules/MatchRules.h"
#include "seams/PlayerDataController.h"

namespace {

const engine::Color kAvatarActive{1.f, 1.f, 1.f, 1.f};
const engine::Color kAvatarAway{0.5f, 0.5f, 0.5f, 1.f};

// The state is compared first, so the polling widgets can call this at each refresh without
// switching an object that is already right. A null reference is ignored.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (object && object->activeSelf() != active) object->SetActive(active);
}

template <class C>
void SetActive(const engine::Ref<C>& component, bool active) {
  if (component && component->gameObject()->activeSelf() != active) component->gameObject()->SetActive(active);
}

// Null rules stand for the default ones. The result refers either to the caller's shared object or
// to a static, so it must not be kept longer than the pointer it came from.
const Arrangement::GameRulesConfig& RulesOf(const std::shared_ptr<Arrangement::GameRulesConfig>& rules) {
  static const Arrangement::GameRulesConfig defaults;
  return rules ? *rules : defaults;
}

}  // namespace

// The negated test turns away zero, negative and NaN maximums alike, so there is no division by
// zero. A value of 150 out of 100 gives 1, and -5 gives 0.
float FillFraction(float value, float maximum) {
  if (!(maximum > 0.f)) return 0.f;
  return std::clamp(value / maximum, 0.f, 1.f);
}

// ---- players bar

namespace UI {

// The followed avatar, the rules and _updateState are left out on purpose: _updateState captures
// the item it was made in, so a copied one would go on working on the original.
PlayersBarItem::PlayersBarItem(const PlayersBarItem& other)
    : engine::Component(other),
      avatar(other.avatar),
      health(other.health),
      afk(other.afk),
      PlayerStateIcon(other.PlayerStateIcon),
      PlayerStateText(other.PlayerStateText),
      playerStateRoot(other.playerStateRoot),
      maxHealth(other.maxHealth) {}

RemotePersonConroller* PlayersBarItem::rpc() const { return _rpc.get(); }

// _rpc is set before the listener, which runs at once and fills _updateState through ChooseState.
// UpdateView calls _updateState without testing it, relying on a set _rpc to mean that Setup has
// run.
void PlayersBarItem::Setup(RemotePersonConroller* rpc) {
  _rpc = rpc;
  PlayerIndicatorsController::Instance()->GameRules.AddListenerAndRun(
      this, [this](std::shared_ptr<Arrangement::GameRulesConfig> rules) {
        _rules = std::move(rules);
        ChooseState(RulesOf(_rules));
      });
}

// The goal is examined once per set of rules: the fixed parts are switched here, and the work left
// for each refresh is stored in _updateState. For deliveries that is showing the root while the
// player carries something, for samples it is rewriting the carried count, and for other goals it
// is nothing.
void PlayersBarItem::ChooseState(const Arrangement::GameRulesConfig& rules) {
  switch (rules.Goal) {
    case Arrangement::Goal::DeliveredObjects:
      SetActive(playerStateRoot, false);
      SetActive(PlayerStateText, false);
      SetActive(PlayerStateIcon, true);
      if (PlayerStateIcon) PlayerStateIcon->SetSpriteName(kSupplySprite);
      _updateState = [this] {
        if (_rpc) SetActive(playerStateRoot, !_rpc->TakenItems.empty());
      };
      break;
    case Arrangement::Goal::Samples:
      SetActive(playerStateRoot, true);
      SetActive(PlayerStateText, true);
      SetActive(PlayerStateIcon, false);
      _updateState = [this] {
        if (_rpc && PlayerStateText) PlayerStateText->text = std::to_string(_rpc->TakenItems.size());
      };
      break;
    default:
      SetActive(playerStateRoot, false);
      // An empty function replaces the former one, so a change of rules cannot leave the old
      // goal's refresh running.
      _updateState = [] {};
      break;
  }
}

void PlayersBarItem::UpdateView() {
  if (!_rpc) return;
  SetHealth(_rpc->Health());
  CheckAFK();
  _updateState();
}

// Returning on an unchanged value spares the fill and the tint at each poll; the first differing
// value writes both.
void PlayersBarItem::SetHealth(int value) {
  if (value == _prevHealth) return;
  _prevHealth = value;
  if (health) health->SetFillAmount(FillFraction(static_cast<float>(value), static_cast<float>(maxHealth)));
  SetAvatarState(value > 0);
}

void PlayersBarItem::CheckAFK() {
  bool away = _rpc && _rpc->isAfkNow();
  SetActive(afk, away);
  SetAvatarState(!away);
}

void PlayersBarItem::SetAvatarState(bool active) {
  if (avatar) avatar->SetColor(active ? kAvatarActive : kAvatarAway);
}

void PlayersBarItem::Delete() { engine::Destroy(gameObject()); }

void PlayersBarItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(avatar);
  map.Remap(health);
  map.Remap(afk);
  map.Remap(PlayerStateIcon);
  map.Remap(PlayerStateText);
  map.Remap(playerStateRoot);
}

}  // namespace UI

// playersList is not copied, or two bars would refresh and delete the same items.
PlayersBarManager::PlayersBarManager(const PlayersBarManager& other) : engine::Component(other), donor(other.donor) {}

// The list is brought up to date before the views, so a player who has just joined gets real
// values in the same pass and a removed item is not refreshed.
void PlayersBarManager::Update() {
  _updateTime -= engine::Time::deltaTime();
  if (_updateTime >= 0.f) return;
  _updateTime = _updateMaxTime;
  UpdateList();
  UpdateViews();
}

// Works in two passes against the remote avatars present now: the first adds an item for each one
// that has none, the second drops items that no longer stand for any. Running it again with the
// same avatars changes nothing.
void PlayersBarManager::UpdateList() {
  // The local player's own avatar is asked directly: the avatar lookup logs while there is none.
  std::vector<RemotePersonConroller*> others;
  for (RemotePersonConroller* avatar : RemotePersonConroller::All()) {
    if (!avatar->isLocalPlayer()) others.push_back(avatar);
  }
  for (RemotePersonConroller* other : others) {
    bool shown =
        std::any_of(playersList.begin(), playersList.end(),
                    [other](const engine::Ref<UI::PlayersBarItem>& item) { return item && item->rpc() == other; });
    if (shown || !donor) continue;
    engine::GameObject* clone = engine::Instantiate(donor->gameObject(), transform());
    if (clone == nullptr) continue;
    // The donor may be kept inactive as a template, so the clone is switched on explicitly.
    clone->SetActive(true);
    auto* item = clone->GetComponent<UI::PlayersBarItem>();
    item->Setup(other);
    playersList.emplace_back(item);
  }
  // Walking backwards keeps the indices still to be visited valid after an erase. The index is
  // unsigned, so it is tested before it is lowered and the loop ends at 0 without wrapping.
  for (std::size_t i = playersList.size(); i-- > 0;) {
    UI::PlayersBarItem* item = playersList[i].get();
    RemotePersonConroller* avatar = item != nullptr ? item->rpc() : nullptr;
    // An entry stays just while its item, its avatar and that avatar's place among the others all
    // hold; an item that is already gone is merely taken off the list.
    if (avatar != nullptr && std::find(others.begin(), others.end(), avatar) != others.end()) continue;
    if (item != nullptr) item->Delete();
    playersList.erase(playersList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void PlayersBarManager::UpdateViews() {
  for (const engine::Ref<UI::PlayersBarItem>& item : playersList) {
    if (item) item->UpdateView();
  }
}

void PlayersBarManager::RemapReferences(const engine::ObjectRemap& map) { map.Remap(donor); }

// ---- objectives

void ObjectiveItem::PlayAddAnimation() {
  // The label that animates takes the main text as it stands, so callers must write the new value
  // before they call this.
  if (AddText && Text) AddText->text = Text->text;
  if (addAnimationController) {
    addAnimationController->Reset();
    addAnimationController->Animate();
  }
}

void ObjectiveItem::PlaySubtractAnimation(const std::optional<std::string>& text) {
  // A given text wins even when it is empty; without one the main label's text is used, and
  // without that label an empty string.
  if (SubtractText) SubtractText->text = text ? *text : (Text ? Text->text : std::string());
  if (subtractAnimationController) {
    subtractAnimationController->Reset();
    subtractAnimationController->Animate();
  }
}

void ObjectiveItem::Start() {
  for (engine::Text* label : {AddText.get(), SubtractText.get()}) {
    if (label == nullptr) continue;
    // Both animated labels start transparent, so they stay unseen until something raises their
    // alpha.
    if (auto* group = label->GetComponent<engine::CanvasGroup>()) group->SetAlpha(0.f);
  }
}

void ObjectiveItem::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Icon);
  map.Remap(Text);
  map.Remap(AddText);
  map.Remap(SubtractText);
  map.Remap(addAnimationController);
  map.Remap(subtractAnimationController);
}

PlayerObjectivesBar::PlayerObjectivesBar(const PlayerObjectivesBar& other)
    : engine::Component(other), _templateItem(other._templateItem) {}

// 75 gives "1:15" and 65 gives "1:05". Hours are not split off, so 3600 gives "60:00"; ShowTimer
// keeps negative values out.
std::string PlayerObjectivesBar::FormatTimer(int seconds) {
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// Each player beyond the first raises the target by one: with 5 to win and 3 players, 2 deliveries
// read "2 / 7".
std::string PlayerObjectivesBar::FormatDelivery(int delivered, int toWin, int players) {
  // The rules' default target is the int maximum: the sum is worked wide and held in range.
  std::int64_t total = static_cast<std::int64_t>(toWin) + players - 1;
  total = std::clamp<std::int64_t>(total, INT_MIN, INT_MAX);
  return fmt::format("{} / {}", delivered, total);
}

// Makes a row the first time it is needed and stores it through the reference, so later calls
// return the same row and its sprite is set once. The result is null without a template or when
// the clone has no ObjectiveItem, so callers test it.
ObjectiveItem* PlayerObjectivesBar::Entry(engine::Ref<ObjectiveItem>& entry, const char* sprite) {
  if (entry) return entry.get();
  if (!_templateItem) return nullptr;
  engine::GameObject* clone = engine::Instantiate(_templateItem->gameObject(), _templateItem->transform()->parent());
  if (clone == nullptr) return nullptr;
  clone->SetActive(true);
  entry = clone->GetComponent<ObjectiveItem>();
  if (entry && entry->Icon) entry->Icon->SetSpriteName(sprite);
  return entry.get();
}

void PlayerObjectivesBar::Start() {
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->LocalLevelState.RemainingTime.AddListenerAndRun(this, [this](int seconds) { ShowTimer(seconds); });
  hud->GameRules.AddListenerAndRun(
      this, [this](std::shared_ptr<Arrangement::GameRulesConfig> rules) { OnRules(RulesOf(rules)); });
}

// Runs at the start and again at each change of rules, so it first undoes what the earlier goal
// started. An id of 0 means that no samples listener is held; without the removal a second set of
// sample rules would have the count handled twice.
void PlayerObjectivesBar::OnRules(const Arrangement::GameRulesConfig& rules) {
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  // New rules start the goal's listener again; the one of the rules before is let go.
  if (_samplesListener != 0) {
    hud->PortableItems.CountTakenItems.Remove(_samplesListener);
    _samplesListener = 0;
  }
  if (_boxRunning) {
    StopRoutine(_boxRoutine);
    _boxRunning = false;
  }
  if (rules.Goal == Arrangement::Goal::Samples) {
    _samplesListener =
        hud->PortableItems.CountTakenItems.AddListenerAndRun(this, [this](int count) { ShowSamples(count); });
  } else if (rules.Goal == Arrangement::Goal::DeliveredObjects) {
    _boxRoutine = StartRoutine(ShowBox());
    _boxRunning = static_cast<bool>(_boxRoutine);
  }
}

void PlayerObjectivesBar::ShowTimer(int seconds) {
  // Values outside the range leave both the label and _prevTimeCount as they were.
  if (seconds >= kTimerLimitSeconds || seconds < 0) return;
  ObjectiveItem* entry = Entry(_timerItem, kTimerSprite);
  if (entry != nullptr && entry->Text) entry->Text->text = FormatTimer(seconds);
  // The sound and the animation belong to a falling count in the last seconds: 10 to 9 plays them,
  // a repeated 9 does not, and neither does a jump from 5 to 60.
  if (seconds <= 9 && seconds < _prevTimeCount) {
    if (entry != nullptr) entry->PlaySubtractAnimation();
    MainSoundManager::PlayUI(kTimerSound);
  }
  _prevTimeCount = seconds;
}

void PlayerObjectivesBar::ShowSamples(int count) {
  ObjectiveItem* entry = Entry(_samplesItem, kSamplesSprite);
  if (entry != nullptr && entry->Text) entry->Text->text = std::to_string(count);
  // A rise alone is animated; when samples are lost or handed in, the number just changes.
  if (count > _prevSamplesCount && entry != nullptr) entry->PlayAddAnimation();
  _prevSamplesCount = count;
}

engine::Routine PlayerObjectivesBar::ShowBox() {
  ObjectiveItem* entry = Entry(_boxItem, kSupplySprite);
  if (entry != nullptr && entry->Text) entry->Text->text.clear();
  // Read once, since OnRules stops this routine and starts a new one when the rules change.
  const int toWin = MatchRules::Current().DeliveredObjectsWoWin;
  while (true) {
    co_await engine::WaitForSeconds{0.5f};
    // Both sums start again at each pass, so the delivered count and the target follow the avatars
    // present at that moment.
    int delivered = 0;
    int players = 0;
    for (ClientAvatar* record : ClientAvatar::ClientAll()) {
      delivered += record->UnloadedItemsCount();
      ++players;
    }
    // The row is looked up again through its reference because it may have been destroyed during
    // the wait; the plain pointer from before could not tell.
    if (_boxItem && _boxItem->Text) _boxItem->Text->text = FormatDelivery(delivered, toWin, players);
  }
}

// The samples listener is tracked by id, so it is let go here by hand as well, in case the bar
// goes away while that goal is running.
void PlayerObjectivesBar::OnDestroy() {
  if (_samplesListener != 0) {
    PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.Remove(_samplesListener);
    _samplesListener = 0;
  }
}

void PlayerObjectivesBar::RemapReferences(const engine::ObjectRemap& map) { map.Remap(_templateItem); }

// ---- delivery bar

DeliveryManBar::DeliveryManBar(const DeliveryManBar& other)
    : engine::Component(other),
      cg(other.cg),
      player(other.player),
      deliveryManRoot(other.deliveryManRoot),
      startPoint(other.startPoint),
      endPoint(other.endPoint),
      deliveryManAnim(other.deliveryManAnim) {}

// The handle lets OnDisable stop Init while it is still waiting for the lobby to close.
void DeliveryManBar::OnEnable() { _cor = StartRoutine(Init()); }

void DeliveryManBar::OnDisable() {
  if (_cor) StopRoutine(_cor);
  _cor = {};
}

// The goal is read after the wait, so the rules in force when the lobby closes decide. For another
// goal the routine ends and the bar stays hidden. The listener is added without a first run, so
// the bar appears at the next change of the carried count.
engine::Routine DeliveryManBar::Init() {
  Hide();
  co_await engine::WaitWhile{[] { return LobbyState::LobbyIsActive; }};
  if (MatchRules::Current().Goal != Arrangement::Goal::DeliveredObjects) co_return;
  PlayerIndicatorsController::Instance()->PortableItems.CountTakenItems.AddListener(this,
                                                                                    [this](int n) { OnCarried(n); });
}

// The areas are searched afresh at each change, since which of them is active may differ from one
// load to the next. The bar needs both ends to place the figure, so one missing area hides it.
void DeliveryManBar::OnCarried(int count) {
  if (count <= 0) {
    Hide();
    return;
  }
  _startPoint = SearchLoadingArea();
  _endPoint = SearchUnloadingArea();
  if (_startPoint && _endPoint) {
    Show();
  } else {
    Hide();
  }
}

namespace {

// The search may return areas that are switched off, so each is tested and the first live one is
// taken; null means there is none.
template <class Area>
engine::Transform* FirstLiveArea() {
  for (Area* area : AppUtilities::FindObjectsOfTypeAll<Area>()) {
    if (area->isActiveAndEnabled()) return area->transform();
  }
  return nullptr;
}

}  // namespace

engine::Transform* DeliveryManBar::SearchLoadingArea() const { return FirstLiveArea<SupplyLoadingArea>(); }

engine::Transform* DeliveryManBar::SearchUnloadingArea() const { return FirstLiveArea<SupplyUnloadingArea>(); }

void DeliveryManBar::Show() {
  _isShowing = true;
  if (cg) cg->SetAlpha(1.f);
  // Starting from the present position keeps the first step from counting the way walked while the
  // bar was hidden.
  if (player) _prevPos = player->position();
}

void DeliveryManBar::Hide() {
  _isShowing = false;
  if (cg) cg->SetAlpha(0.f);
  // Update returns early while the bar is hidden, so the figure's animation has to be stopped
  // here.
  PlayAnim(false);
}

void DeliveryManBar::PlayAnim(bool play) {
  if (deliveryManAnim) deliveryManAnim->SetEnabled(play);
}

void DeliveryManBar::Update() {
  // Counted in unscaled time, so the refresh keeps its pace when the game's time scale changes.
  _time -= engine::Time::unscaledDeltaTime();
  if (_time >= 0.f) return;
  _time = _updateTime;
  if (!_isShowing || !player || !_startPoint || !_endPoint || !deliveryManRoot || !startPoint || !endPoint) return;
  engine::Vector3 at = player->position();
  // _startPoint and _endPoint are the areas in the world, startPoint and endPoint the ends of the
  // bar. The share of the way is a / (a + b): 30 from the loading area and 10 from the unloading
  // area give 0.75, which on a bar from -100 to 100 puts the figure at 50.
  float a = glm::length(at - _startPoint->position());
  float b = glm::length(at - _endPoint->position());
  float from = startPoint->anchoredPosition().x;
  float to = endPoint->anchoredPosition().x;
  engine::Vector2 figure = deliveryManRoot->anchoredPosition();
  // Both areas on one spot give no way along the bar: the figure stands at its start.
  figure.x = from + FillFraction(a, a + b) * (to - from);
  deliveryManRoot->SetAnchoredPosition(figure);
  // The figure walks if the player moved more than 0.1 units since the last refresh, not since the
  // last frame.
  PlayAnim(glm::length(at - _prevPos) > 0.1f);
  _prevPos = at;
}

void DeliveryManBar::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(cg);
  map.Remap(player);
  map.Remap(deliveryManRoot);
  map.Remap(startPoint);
  map.Remap(endPoint);
  map.Remap(deliveryManAnim);
}

// ---- wave composition

void ZombieIndicatorView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Icon);
  map.Remap(Infinity);
  map.Remap(Target);
  map.Remap(Count);
  map.Remap(TextCount1);
  map.Remap(TextCount2);
}

WaveCompositionView::WaveCompositionView(const WaveCompositionView& other)
    : engine::Component(other),
      ZombieIndicatorTemplate(other.ZombieIndicatorTemplate),
      SortedIndicators(other.SortedIndicators) {}

void WaveCompositionView::Start() {
  PlayerIndicatorsController* hud = PlayerIndicatorsController::Instance();
  hud->GameRules.AddListenerAndRun(this, [this](std::shared_ptr<Arrangement::GameRulesConfig> rules) {
    // The rules switch the whole object, not just the indicators in it.
    gameObject()->SetActive(RulesOf(rules).IsVisibleWaveCompositionView);
  });
  auto& composition = AtackWavesIndicatorController::Instanse()->ZombieCompositionHasChanged;
  composition.AddListener(this, [this](std::vector<AtackWavesManager::ZombiMetaTypeCount> c) { Refresh(c); });
  // This listener is added without a first run, so the composition that is already known is shown
  // by hand.
  Refresh(composition.Value());
  // A passed wave clears the indicators until the next composition arrives.
  hud->LocalPlayerStatistics.PassedWavesCount.AddListener(this, [this](int) { Refresh({}); });
}

// Goes through the indicators, not the composition: each one looks for the entry whose ZombieIcon
// equals its own object's name, so those names are part of the wiring and an entry without a
// matching indicator is not shown.
void WaveCompositionView::Refresh(const std::vector<AtackWavesManager::ZombiMetaTypeCount>& composition) {
  if (composition.empty()) {
    for (const engine::Ref<ZombieIndicatorView>& indicator : SortedIndicators) SetActive(indicator, false);
    return;
  }
  for (const engine::Ref<ZombieIndicatorView>& indicator : SortedIndicators) {
    if (!indicator) continue;
    const std::string& icon = indicator->gameObject()->name();
    auto entry = std::find_if(composition.begin(), composition.end(),
                              [&icon](const AtackWavesManager::ZombiMetaTypeCount& e) { return e.ZombieIcon == icon; });
    // A missing entry counts as 0 and hides the indicator. A positive count shows the number, and
    // -1 shows the infinity sign in its place.
    int count = entry != composition.end() ? entry->Count : 0;
    if (count == 0) {
      SetActive(indicator, false);
      continue;
    }
    SetActive(indicator->Count, count > 0);
    SetActive(indicator->Infinity, count == -1);
    for (engine::Text* label : {indicator->TextCount1.get(), indicator->TextCount2.get()}) {
      if (label != nullptr) label->text = std::to_string(count);
    }
    if (indicator->Icon) indicator->Icon->SetSpriteName(entry->ZombieIcon);
    // Switched on last, when the number and icon are already in place.
    SetActive(indicator, true);
  }
  // Not reached for an empty composition, which returns above: hiding the indicators raises no
  // event.
  onStateChanged.Invoke();
}

void WaveCompositionView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(ZombieIndicatorTemplate);
  for (engine::Ref<ZombieIndicatorView>& indicator : SortedIndicators) map.Remap(indicator);
}

// ---- statistics

namespace {

// Whole numbers, halves away from zero.
std::string Whole(float value) { return fmt::format("{:.0f}", std::round(value)); }

}  // namespace

// The panel stays hidden until the first wave is passed; each passed wave starts its own
// ShowPanel.
void StatisticsView::Start() {
  SetActive(Panel, false);
  PlayerIndicatorsController::Instance()->LocalPlayerStatistics.PassedWavesCount.AddListener(
      this, [this](int) { StartRoutine(ShowPanel()); });
}

// The statistics are read after the one-second wait, so values written within that second are
// included.
engine::Routine StatisticsView::ShowPanel() {
  co_await engine::WaitForSeconds{1.f};
  SetActive(Panel, true);
  const auto& statistics = PlayerIndicatorsController::Instance()->LocalPlayerStatistics;
  if (LastWaveTime) LastWaveTime->text = "Duration of seconds = " + Whole(statistics.LastWaveTime.Value());
  if (LastWavePlayerDamage) {
    LastWavePlayerDamage->text = "Received damage = " + Whole(statistics.LastWavePlayerDamage.Value());
  }
  if (LevelTime) {
    // The level's duration is worked out at this moment: a level started at 10 and read at 130
    // shows 120.
    LevelTime->text = "Duration of seconds = " + Whole(engine::Time::time() - statistics.LevelStartTime.Value());
  }
  if (LevelPlayerDamage) LevelPlayerDamage->text = "Received damage = " + Whole(statistics.LevelPlayerDamage.Value());
}

void StatisticsView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(Panel);
  map.Remap(LastWaveTime);
  map.Remap(LastWavePlayerDamage);
  map.Remap(LevelTime);
  map.Remap(LevelPlayerDamage);
}

// ---- coins

void CoinsView::Start() {
  engine::Ref<engine::Text> label(GetComponent<engine::Text>());
  PlayerDataController* data = PlayerDataController::Instanse();
  // Without player data the label keeps the layout's text.
  if (data == nullptr) return;
  data->StandardCoins.AddListenerAndRun(this, [label](const int& coins) {
    if (label) label->text = std::to_string(coins);
  });
}

// ---- download progress

namespace UI {

// Collects the download's state and leaves the drawing to the other overload. The queue and the
// byte counts are read just for a slow download, the one case that shows them; without a content
// manager the defaults lead to the plain percentage.
void LoadingButtonView::SetValue(int percent) {
  DownloadState state;
  if (const DLCManager* content = DLCManagerSingleton::Instanse()) {
    state.downloading = content->IsDownloading();
    state.lowSpeed = content->IsLowDownloadSpeed();
    if (state.downloading && state.lowSpeed) {
      state.queued = content->CountDLCInQueue();
      DLCManager::DownloadProgress progress = content->DownloadingProgress();
      state.bytesDownloaded = progress.BytesDownloaded;
      state.size = progress.Size;
    }
  }
  SetValue(percent, state);
}

void LoadingButtonView::SetValue(int percent, const DownloadState& state) {
  // Done before the label is tested, so a button without text still fills.
  if (buttonImage) buttonImage->SetFillAmount(FillFraction(static_cast<float>(percent), 100.f));
  std::optional<std::string> builtIn = Localization::GetValueFromKeyInEditor(loadingWordKey);
  std::string word = builtIn ? Localization::ToUpper(*builtIn) : std::string();
  if (!loadingText) return;
  if (!(state.downloading && state.lowSpeed)) {
    loadingText->text = fmt::format("{} {}%", word, percent);
    return;
  }
  // A negative value means that no queue length has been remembered yet. The first slow update
  // stores it as the base for the counter below.
  if (_firstCounDLCInQueue < 0) _firstCounDLCInQueue = state.queued;
  // With 3 queued at first and 2 now, the counter reads (3 - 2 + 1) / (3 + 1), that is 2/4; the
  // one added to the total is the download under way. 512000 bytes show as 00500, padded to five
  // digits.
  std::string detail = fmt::format("{:05}/{}KB ({}/{})", state.bytesDownloaded / 1024, state.size / 1024,
                                   _firstCounDLCInQueue - state.queued + 1, _firstCounDLCInQueue + 1);
  loadingText->text = fmt::format("{}\n{}", word, detail);
}

void LoadingButtonView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(buttonImage);
  map.Remap(loadingText);
}

}  // namespace UI

// ---- tips

std::string GameTipsViewController::FormatTip(const engine::Color& headerColor, const std::string& header,
                                              const engine::Color& mainColor, const std::string& body) {
  // The colon takes the header's colour, and the space that joins the two parts stays outside
  // both.
  std::string head = fmt::format("<color=#{}>{}:</color>", engine::ColorUtility::ToHtmlStringRGBA(headerColor), header);
  std::string main = fmt::format("<color=#{}>{}</color>", engine::ColorUtility::ToHtmlStringRGBA(mainColor), body);
  return fmt::format("{} {}", head, main);
}

// Tips start over whenever the view is enabled, the first one without a delay.
void GameTipsViewController::OnEnable() { _cor = StartRoutine(IEShow()); }

void GameTipsViewController::OnDisable() {
  if (_cor) StopRoutine(_cor);
  _cor = {};
}

engine::Routine GameTipsViewController::IEShow() {
  while (true) {
    Localization* texts = Localization::Instanse();
    // Both ends are shown; an end below the start gives the start.
    int index = engine::Random::Range(startIndex, endIndex < startIndex ? startIndex : endIndex + 1);
    // The key is the mask followed directly by the number, so the texts must be numbered without
    // gaps from startIndex to endIndex. The draws are independent, so the same tip may come twice
    // in a row.
    std::string key = fmt::format("{}{}", localizationMask, index);
    if (tipText)
      tipText->text = FormatTip(tipHeaderColor, texts->Item("LobbyWindow.Tip"), tipMainColor, texts->Item(key));
    co_await engine::WaitForSeconds{delay};
  }
}

void GameTipsViewController::RemapReferences(const engine::ObjectRemap& map) { map.Remap(tipText); }
