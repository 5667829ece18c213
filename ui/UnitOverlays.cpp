/*
 * Drives the overlays: events feed them values, and per-frame updates place or toggle them. The
 * damage controller sums weapon hits, pulls a number from its pool at each interval and shows it;
 * the number's finished animation hands it back through onComplete. The health bars follow the
 * events of an AbstractHitPoints, while the aim marker reads the player's target every frame.
 * Listeners capture a Ref to their component and test it before use, since an event or animation
 * can outlive the component. UnitOverlays builds the object trees and sets the references that the
 * components need when they wake or start.
 */
#include "ui/UnitOverlays.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "foundations/AppUtilities.h"
#include "foundations/LobbyState.h"
#include "foundations/Localization.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/render/ScreenProjection.h"
#include "platform/ui/Canvas.h"
#include "player/FirstPersonState.h"
#include "player/FirstPersonWeaponController.h"
#include "player/PlayerInputController.h"
#include "units/UnitType.h"

// ---- one damage number

UnitDamageText::UnitDamageText(const UnitDamageText& other)
    : engine::Component(other),
      damageText(other.damageText),
      damageTextOutline(other.damageTextOutline),
      screenResolution(other.screenResolution),
      maxTargetDistance(other.maxTargetDistance),
      defaultColor(other.defaultColor),
      headshotColor(other.headshotColor),
      offset(other.offset),
      offsetRandomize(other.offsetRandomize),
      offsetEasingType(other.offsetEasingType),
      alphaEasingType(other.alphaEasingType),
      time(other.time) {}

// The pool calls this right after cloning, because the copy constructor leaves the camera out;
// without a camera Place does nothing and the scale stays at its smallest.
void UnitDamageText::Init(engine::Camera* mainCamera) {
  _mainCamera = mainCamera;
  Hide();
}

// Starts one display: sets text and colour, launches the fade and the drift on the label, then
// scales and places the number. The closing Place moves it to the new point at once, so it does
// not wait at its old position for the next Update.
void UnitDamageText::Show(const engine::Vector3& targetWorldPoint, const std::string& value, bool headshot) {
  _targetWorldPoint = targetWorldPoint;
  if (damageText) {
    damageText->text = value;
    damageText->SetColor(headshot ? headshotColor : defaultColor);
    damageText->gameObject()->SetActive(true);
    // An earlier display may have ended with the label disabled by Place for a point behind the
    // camera, so it is enabled again here.
    damageText->SetEnabled(true);
    AppUtilities::AnimateAlpha(damageText.get(), 1.f, 0.f, time, 0.f, alphaEasingType, true);
    if (damageTextOutline) {
      // The outline fades three times as fast as the text: over about 0.33 s when time is 1.
      AppUtilities::AnimateAlpha(damageTextOutline.get(), 1.f, 0.f, time / 3.f, 0.f, alphaEasingType, true);
    }
    engine::Ref<UnitDamageText> self(this);
    // Only the label moves, from the number's origin to the offset; with the defaults it ends 120
    // units up. The parent stays free for Place to keep on the world point.
    AppUtilities::AnimateLocalPosition(damageText->gameObject(), engine::Vector3(0.f),
                                       offset + GetOffsetRandomizedValue(), time, 0.f, offsetEasingType, true,
                                       [self]() {
                                         if (!self) return;
                                         self->onComplete.Invoke(self.get());
                                         self->Hide();
                                       });
  }
  _active = true;
  // Full size up to half the distance, half size from the whole distance on; without a usable
  // distance the number keeps its smallest size rather than dividing by it.
  float scale = 0.5f;
  if (_mainCamera && maxTargetDistance > 0.f) {
    // Measured once per display, so the size does not change while the number floats. With
    // maxTargetDistance 10, a hit 8 away gives 1.5 - 0.8 = 0.7, while one 3 away gives 1.2 and is
    // clamped to 1.
    float d = glm::length(_mainCamera->transform()->position() - targetWorldPoint);
    scale = std::clamp(1.5f - d / maxTargetDistance, 0.5f, 1.f);
  }
  transform()->SetLocalScale(engine::Vector3(scale));
  Place();
}

void UnitDamageText::Hide() {
  if (damageText) damageText->gameObject()->SetActive(false);
  _active = false;
}

engine::Vector3 UnitDamageText::GetOffsetRandomizedValue() const {
  return {engine::Random::Range(-offsetRandomize.x, offsetRandomize.x),
          engine::Random::Range(-offsetRandomize.y, offsetRandomize.y),
          engine::Random::Range(-offsetRandomize.z, offsetRandomize.z)};
}

void UnitDamageText::Update() {
  if (_active) Place();
}

void UnitDamageText::Place() {
  if (!_mainCamera) return;
  engine::OverlayPoint p = engine::ProjectToOverlay(*_mainCamera, _targetWorldPoint, screenResolution);
  transform()->SetLocalPosition({p.position.x, p.position.y, 0.f});
  // A point behind the camera would come out mirrored in front of the player: not drawn there.
  if (damageText) damageText->SetEnabled(p.inFront);
}

void UnitDamageText::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(damageText);
  map.Remap(damageTextOutline);
}

// ---- the damage numbers' pool

UnitDamageTextViewController::UnitDamageTextViewController(const UnitDamageTextViewController& other)
    : engine::Component(other),
      textDonor(other.textDonor),
      playerMainCamera(other.playerMainCamera),
      randomizedDamageOffset(other.randomizedDamageOffset) {}

// Clones the donor into the pool, wires each clone's onComplete to this controller, then destroys
// the donor. textDonor and playerMainCamera must be set before this runs. Without a donor the pool
// stays empty and hits show nothing.
void UnitDamageTextViewController::Awake() {
  if (!textDonor) {
    engine::Debug::LogError("UnitDamageTextViewController: no damage text template", this);
    return;
  }
  engine::Transform* donor = textDonor->transform();
  for (int i = 0; i < kPoolSize; ++i) {
    UnitDamageText* text = engine::Instantiate(textDonor.get(), donor->position(), donor->rotation(), donor->parent());
    if (text == nullptr) break;
    text->transform()->SetLocalScale(donor->localScale());
    engine::Ref<UnitDamageTextViewController> self(this);
    text->onComplete.Add([self](UnitDamageText* done) {
      if (self) self->OnComplete(done);
    });
    text->Init(playerMainCamera.get());
    text->Hide();
    _pooledTextList.push_back(text);
  }
  engine::Destroy(textDonor->gameObject());
  textDonor = nullptr;
}

void UnitDamageTextViewController::OnEnable() {
  // A second subscription would count every hit twice. The event is static and does not end with
  // this component, so OnDisable has to remove the listener.
  if (_listening) return;
  engine::Ref<UnitDamageTextViewController> self(this);
  _listener = FirstPersonWeaponController::onWeaponDamage.Add(
      [self](engine::Vector3 pos, int damage, bool headshot, float multiplier) {
        if (self) self->OnWeaponDamage(pos, damage, headshot, multiplier);
      });
  _listening = true;
}

void UnitDamageTextViewController::OnDisable() {
  if (!_listening) return;
  FirstPersonWeaponController::onWeaponDamage.Remove(_listener);
  _listening = false;
}

UnitDamageText* UnitDamageTextViewController::Pull() {
  // Numbers destroyed elsewhere leave dead references, which are dropped before the front is
  // taken. Push appends at the back, so the number that has rested longest is reused first.
  std::erase_if(_pooledTextList, [](const engine::Ref<UnitDamageText>& t) { return !t; });
  if (_pooledTextList.empty()) return nullptr;
  UnitDamageText* text = _pooledTextList.front().get();
  _pooledTextList.erase(_pooledTextList.begin());
  _activeTextList.push_back(text);
  return text;
}

void UnitDamageTextViewController::Push(UnitDamageText* text) {
  auto it = std::find_if(_activeTextList.begin(), _activeTextList.end(),
                         [text](const engine::Ref<UnitDamageText>& t) { return t.get() == text; });
  // A number that is not on the active list is ignored, so returning one twice cannot put it into
  // the pool twice.
  if (it == _activeTextList.end()) return;
  _activeTextList.erase(it);
  _pooledTextList.push_back(text);
}

void UnitDamageTextViewController::OnComplete(UnitDamageText* text) { Push(text); }

void UnitDamageTextViewController::OnWeaponDamage(engine::Vector3 hitPos, int damage, bool headshot,
                                                  float headshotMultiplier) {
  // Only the damage adds up; position, headshot flag and multiplier are overwritten, so Update
  // works with those of the latest hit.
  _totalDamage += damage;
  _hitPos = hitPos;
  _headshot = headshot;
  _headshotMultiplier = headshotMultiplier;
}

int UnitDamageTextViewController::GetRandomDamageOffsetValue() const {
  return engine::Random::Range(-randomizedDamageOffset, randomizedDamageOffset);
}

std::string UnitDamageTextViewController::FormatDamage(float value) { return fmt::format("-{}", value); }

void UnitDamageTextViewController::Update() {
  // The timer starts at 0, so the first frame with a positive delta already ends an interval. It
  // is reset, not topped up: a 0.25 s frame causes one flush, not two.
  _time -= engine::Time::deltaTime();
  if (_time >= 0.f) return;
  _time = _updateTime;
  if (_totalDamage != 0) {
    if (UnitDamageText* text = Pull()) {
      float m = _headshot ? _headshotMultiplier : 1.f;
      // A headshot sum of 40 with multiplier 2 and offset 3 gives 80 plus a draw from -3 to 2, so
      // 77 to 82.
      float v = m * static_cast<float>(_totalDamage) + static_cast<float>(GetRandomDamageOffsetValue());
      text->Show(_hitPos, FormatDamage(v), _headshot);
    }
  }
  // Cleared even when Pull found no free number: that sum is dropped, not carried into the next
  // interval.
  _totalDamage = 0;
}

void UnitDamageTextViewController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(textDonor);
  map.Remap(playerMainCamera);
}

// ---- bars over an enemy

GUIHPBar::GUIHPBar(const GUIHPBar& other)
    : engine::Component(other), HPBar(other.HPBar), ArmorBar(other.ArmorBar), Canvas(other.Canvas) {}

bool GUIHPBar::Validate() const {
  if (HPBar && ArmorBar) return true;
  engine::Debug::LogError("Field is null", this);
  return false;
}

void GUIHPBar::Start() {
  HitPoints = GetComponentInParent<AbstractHitPoints>(true);
  // Without hit points above it the bar never subscribes, and _listener stays 0, which OnDestroy
  // reads as nothing to remove.
  if (!HitPoints) return;
  engine::Ref<GUIHPBar> self(this);
  _listener = HitPoints->OnHPChanged.Add([self](AbstractHitPoints::HitPoints hp) {
    if (self) self->UpdateView(hp);
  });
}

void GUIHPBar::UpdateView(const AbstractHitPoints::HitPoints& hp) {
  if (HPBar) HPBar->SetProgress(static_cast<float>(hp.Health));
  if (ArmorBar) {
    ArmorBar->SetProgress(static_cast<float>(hp.Armor));
    ArmorBar->gameObject()->SetActive(hp.Armor > 0);
  }
}

void GUIHPBar::OnDestroy() {
  if (HitPoints && _listener != 0) HitPoints->OnHPChanged.Remove(_listener);
  _listener = 0;
}

void GUIHPBar::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(HPBar);
  map.Remap(ArmorBar);
  map.Remap(HitPoints);
  map.Remap(Canvas);
}

// ---- the boss bar

BossHPBarView::BossHPBarView(const BossHPBarView& other)
    : engine::Component(other),
      bossName(other.bossName),
      bossAvatar(other.bossAvatar),
      bossHPLine(other.bossHPLine),
      Root(other.Root),
      Unit(other.Unit) {}

BossHPBarView* BossHPBarView::Create(::Unit* unit) {
  auto* templ = engine::Resources::Load<engine::GameObject>(kResourcePath);
  if (templ == nullptr) {
    engine::Debug::LogError(fmt::format("BossHPBarView: no template at \"{}\"", kResourcePath));
    return nullptr;
  }
  engine::GameObject* instance = engine::Instantiate(templ);
  auto* view = instance != nullptr ? instance->GetComponentInChildren<BossHPBarView>(true) : nullptr;
  if (view == nullptr) {
    engine::Debug::LogError(fmt::format("BossHPBarView: the template at \"{}\" has no boss bar", kResourcePath));
    return nullptr;
  }
  // Start reads Unit for the name and the hit points, so it has to be set before Start runs.
  view->Unit = unit;
  // Hides Root, not the view's own object, so that Update still runs and can switch the bar on.
  if (view->Root) view->Root->SetActive(false);
  return view;
}

void BossHPBarView::Start() {
  if (Unit && bossName) {
    ::UnitType* type = Unit->GetUnitType();
    bossName->text = Localization::Instanse()->Item(type != nullptr ? type->UnitTypeName() : std::string());
  }
  _hp = Unit ? Unit->GetComponent<AbstractHitPoints>() : nullptr;
  if (_hp) {
    engine::Ref<BossHPBarView> self(this);
    _changed = _hp->OnHPChanged.Add([self](AbstractHitPoints::HitPoints hp) {
      if (!self) return;
      // Treats 100 health as a full line: 45 gives 0.45.
      if (self->bossHPLine) self->bossHPLine->SetFillAmount(static_cast<float>(hp.Health) * 0.01f);
      // A health change can only end the life here; after Start, _alive turns true again through
      // OnRespawn alone.
      if (hp.Health <= 0) self->_alive = false;
    });
    _dead = _hp->OnDead.Add([self](const DamageImpact&) {
      if (self) self->_alive = false;
    });
    _respawn = _hp->OnRespawn.Add([self]() {
      if (self) self->_alive = true;
    });
    // A boss at exactly 0 counts as alive until its next change or death.
    _alive = _hp->HP.Health >= 0;
  }
  _inputController = PlayerInputController::Instance();
  // A disabled view gets no Update, so the bar stays hidden as Create left it.
  if (!_inputController) SetEnabled(false);
}

void BossHPBarView::Update() {
  if (!Root) return;
  bool show = _alive && Unit && _inputController && _inputController->CanControl() && !LobbyState::LobbyIsActive;
  if (Root->activeSelf() != show) Root->SetActive(show);
}

void BossHPBarView::OnDestroy() { RemoveListeners(); }

void BossHPBarView::RemoveListeners() {
  // _hp is set together with its three listeners and cleared here, so a set _hp means all three
  // can be removed, and a second call does nothing.
  if (!_hp) return;
  _hp->OnHPChanged.Remove(_changed);
  _hp->OnDead.Remove(_dead);
  _hp->OnRespawn.Remove(_respawn);
  _hp = nullptr;
}

void BossHPBarView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(bossName);
  map.Remap(bossAvatar);
  map.Remap(bossHPLine);
  map.Remap(Root);
  map.Remap(Unit);
}

// ---- the aim marker

void TargetPoint::Start() {
  _rect = engine::RectTransform::Ensure(*gameObject());
  engine::Transform* parent = transform()->parent();
  // The parent has to be the canvas object; if it has no rect, LateUpdate returns early and the
  // marker stays where it is.
  _canvasRect = parent != nullptr ? parent->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
}

void TargetPoint::LateUpdate() {
  IPersonState* player = FirstPersonState::Instanse();
  if (player == nullptr || !Camera || !_rect || !_canvasRect) return;
  engine::Rect parent = _canvasRect->rect();
  engine::OverlayPoint p = engine::ProjectToOverlay(*Camera, player->Target(), {parent.width, parent.height});
  // An aim point behind the camera would put the marker at its mirror image: it stays put.
  if (p.inFront) _rect->SetAnchoredPosition(p.position);
}

void TargetPoint::RemapReferences(const engine::ObjectRemap& map) { map.Remap(Camera); }

// ---- ready-made layouts

namespace {

engine::GameObject* Child(engine::GameObject& parent, const char* name) {
  engine::GameObject* child = engine::GameObject::Create(name, parent.transform());
  engine::RectTransform::Ensure(*child);
  return child;
}

}  // namespace

void UnitOverlays::RegisterTemplates() {
  engine::GameObject* root = engine::GameObject::CreateTemplate("BossHPBarView");
  root->AddComponent<engine::Canvas>();
  engine::RectTransform::Ensure(*root);
  auto* view = root->AddComponent<BossHPBarView>();
  engine::GameObject* bar = Child(*root, "Root");
  engine::RectTransform* barRect = bar->GetComponent<engine::RectTransform>();
  // Both anchors sit at the middle of the top edge, so the bar keeps its 600 by 40 size and its
  // place 80 units below that edge at any screen width.
  barRect->SetAnchorMin({0.5f, 1.f});
  barRect->SetAnchorMax({0.5f, 1.f});
  barRect->SetAnchoredPosition({0.f, -80.f});
  barRect->SetSizeDelta({600.f, 40.f});
  view->Root = bar;
  view->bossName = Child(*bar, "Name")->AddComponent<engine::Text>();
  view->bossAvatar = Child(*bar, "Avatar")->AddComponent<engine::Image>();
  engine::Image* line = Child(*bar, "Line")->AddComponent<engine::Image>();
  // The health listener drives this image by its fill amount; the horizontal filled type turns
  // that into a line that shortens.
  line->SetType(engine::Image::Type::Filled);
  line->SetFillMethod(engine::Image::FillMethod::Horizontal);
  view->bossHPLine = line;
  for (engine::Graphic* g : root->GetComponentsInChildren<engine::Graphic>(true)) g->SetRaycastTarget(false);
  engine::Resources::RegisterObject(BossHPBarView::kResourcePath, root);
}

UnitDamageTextViewController* UnitOverlays::AddDamageNumbers(engine::GameObject& canvas, engine::Camera* camera) {
  engine::GameObject* holder = Child(canvas, "DamageNumbers");
  holder->SetActive(false);  // the donor is in place before the pool is made
  engine::GameObject* donorObject = Child(*holder, "DamageText");
  auto* donor = donorObject->AddComponent<UnitDamageText>();
  engine::GameObject* label = Child(*donorObject, "Label");
  donor->damageText = label->AddComponent<engine::Text>();
  donor->damageText->SetRaycastTarget(false);
  donor->damageTextOutline = label->AddComponent<engine::Outline>();
  auto* controller = holder->AddComponent<UnitDamageTextViewController>();
  controller->textDonor = donor;
  controller->playerMainCamera = camera;
  // Activation wakes the controller, which clones the donor and then destroys it, so donor must
  // not be used after this. The camera is set by now too, because Awake hands it to each number.
  holder->SetActive(true);
  return controller;
}

TargetPoint* UnitOverlays::AddTargetPoint(engine::GameObject& canvas, engine::Camera* camera) {
  // TargetPoint::Start looks for this rect on the marker's parent, and LateUpdate projects into
  // its size.
  engine::RectTransform::Ensure(canvas);
  engine::GameObject* marker = Child(canvas, "TargetPoint");
  auto* image = marker->AddComponent<engine::Image>();
  image->SetRaycastTarget(false);
  auto* point = marker->AddComponent<TargetPoint>();
  point->Camera = camera;
  return point;
}
