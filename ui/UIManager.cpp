/*
 * Opens windows from templates found by resource path. MakeWindow does the shared part: it loads
 * the template with input events off, instantiates it under the manager and shows it. The callers
 * differ in who closes the window: LoadWindow waits for the close and then cleans up,
 * InstanseKeptWindow puts the cleanup into the back action, and plain windows and boxes are handed
 * over without locking the player. The static window openers go through OpenNamed, which finds the
 * manager and reports the event first. RegisterTemplates has to run before any path it registers
 * is opened.
 */
#include "ui/UIManager.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "analytics/Metrica.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "player/PlayerInputController.h"
#include "seams/PlayerDataController.h"
#include "ui/MessageWindows.h"
#include "ui/PerformanceOptionsDialog.h"
#include "ui/PlayerProfile.h"
#include "ui/PlayerWindows.h"
#include "ui/RewardWindow.h"
#include "ui/VendingWindows.h"
#include "ui/WeaponShop.h"

namespace {

// Completes the signal when the window's object goes, whoever destroyed it, so that an opener
// never waits on a window that is gone.
class WindowGoneSignal final : public engine::Component {
 public:
  // Shared with the window's back action. Either may complete it first, and TrySetResult makes the
  // later attempt harmless. It is empty between AddComponent and the assignment in LoadWindow.
  std::shared_ptr<engine::TaskCompletionSource<void>> gone;
  void OnDestroy() override {
    if (gone) gone->TrySetResult();
  }
};

void SwitchEvents(const engine::Ref<engine::EventSystem>& events, bool on) {
  // The scene may have had no event system, or it may have gone while a template loaded.
  if (events) events->SetEnabled(on);
}

// The template's component T, loaded on a later frame; throws when there is none.
template <class T>
engine::Task<T*> LoadPrefabAsync(std::string path) {
  engine::Task<engine::Object*> loading = engine::Resources::LoadAsync(path);
  engine::Object* asset = co_await loading;
  // The cast of a null pointer is null, so a missing asset and one that is not a game object end
  // in the same error.
  auto* made = dynamic_cast<engine::GameObject*>(asset);
  if (made == nullptr) throw std::runtime_error(engine::Format("No window: the template {0} is missing", path));
  T* component = made->GetComponent<T>();
  if (component == nullptr)
    throw std::runtime_error(engine::Format("The template {0} holds no {1}", path, engine::TypeName<T>()));
  co_return component;
}

// Loads the template with the events off, makes it under the manager and shows it; the events
// come back on however the load ends.
template <class T>
engine::Task<T*> MakeWindow(engine::Ref<UIManager> self, std::string path) {
  // A copy of the reference, so that the events can be switched back on even if the manager goes
  // during the load.
  engine::Ref<engine::EventSystem> events = self->EventSystem;
  SwitchEvents(events, false);
  T* loaded = nullptr;
  // The failure is stored instead of being handled in the catch block, so that success and failure
  // both pass the line that switches the events on before anything is thrown.
  std::exception_ptr failed;
  try {
    engine::Task<T*> loading = LoadPrefabAsync<T>(path);
    loaded = co_await loading;
  } catch (...) {
    failed = std::current_exception();
  }
  SwitchEvents(events, true);
  if (failed) {
    engine::Debug::LogError(engine::Format("The window {0} was not opened", path));
    std::rethrow_exception(failed);
  }
  // The load takes at least a frame in which the manager may be destroyed, and the new window
  // needs its transform as parent.
  if (!self) throw std::runtime_error(engine::Format("The window manager went away while {0} loaded", path));
  engine::GameObject* object = engine::Instantiate(loaded->gameObject(), self->CanvasTransform());
  object->SetActive(true);  // a template may be kept hidden
  // The component is taken from the new object; `loaded` belongs to the template, and changing it
  // would change later windows too.
  co_return object->GetComponent<T>();
}

// The player's control is locked under the window while it is open.
engine::Ref<PlayerInputController> Lock(AbstractDialog& window) {
  engine::Ref<PlayerInputController> input(PlayerInputController::Instance());
  // The window's address names the lock, so EnableControl must later get the same pointer. Without
  // a player controller nothing is locked.
  if (input) input->DisableControl(&window);
  return input;
}

void Unlock(const engine::Ref<PlayerInputController>& input, AbstractDialog* window) {
  if (input && window != nullptr) input->EnableControl(window);
}

engine::Task<void> LoadWindow(engine::Ref<UIManager> self, std::string path) {
  engine::Task<AbstractDialog*> made = MakeWindow<AbstractDialog>(self, path);
  // Held weakly, because the window can be destroyed by others during the wait below.
  engine::Ref<AbstractDialog> window(co_await made);
  engine::Ref<PlayerInputController> input = Lock(*window);
  // Shared by this coroutine, the back action and the signal component, which may end in any
  // order.
  auto closed = std::make_shared<engine::TaskCompletionSource<void>>();
  window->OnBackClick = [closed] { closed->TrySetResult(); };
  // The back action covers a normal close; this covers the window being destroyed without it, for
  // instance together with its parent.
  window->gameObject()->AddComponent<WindowGoneSignal>()->gone = closed;
  engine::Task<void> waiting = closed->Task();
  co_await waiting;
  // Unlocking comes before Destroy because it needs the window's pointer. If the window is already
  // gone, both steps are skipped.
  Unlock(input, window.get());
  if (window) engine::Destroy(window->gameObject());
}

}  // namespace

UIManager* UIManager::Instanse() {
  AbstractUIManager* manager = AbstractInstanse();
  // Should there be no manager at all, the cast gives null as well and the same error is logged.
  auto* ui = dynamic_cast<UIManager*>(manager);
  if (ui == nullptr) engine::Debug::LogError("The window manager in use has no windows of its own", manager);
  return ui;
}

void UIManager::Init() {
  EventSystem = engine::Ref<engine::EventSystem>(engine::EventSystem::current());
  // Only logged: windows still open without an event system, and SwitchEvents then does nothing.
  if (!EventSystem) engine::Debug::LogError("Not found EventSystem", this);
}

void UIManager::ReportOpen(const std::string& eventName) {
  PlayerDataController* player = PlayerDataController::Instanse();
  // Without a player the event is still sent, with NoStatus and an empty id.
  Metrica::ReportEvent(
      "GUI.OpenWindow." + eventName,
      {{"satus", std::string(PremiumStatusName(player != nullptr ? player->Status() : PremiumStatus::NoStatus))},
       {"playerID", player != nullptr ? player->ID() : std::string()}});
}

// The path is passed as a pointer to member so that static openers can choose a field before a
// manager is known; it is read from the manager found here, so a path changed on that object
// counts. The event name is taken by value because the coroutine may outlive the caller's string.
engine::Task<void> UIManager::OpenNamed(std::string eventName, std::string UIManager::*path) {
  engine::Ref<UIManager> self(Instanse());
  if (!self) throw std::runtime_error("No window manager for " + eventName);
  // Reported before loading, so the event counts attempts to open, including those whose template
  // then fails to load.
  ReportOpen(eventName);
  engine::Task<void> closed = LoadWindow(self, self.get()->*path);
  co_await closed;
}

engine::Task<engine::Ref<AbstractDialog>> UIManager::InstanseKeptWindow(std::string path) {
  engine::Ref<UIManager> self(this);
  engine::Task<AbstractDialog*> made = MakeWindow<AbstractDialog>(self, path);
  engine::Ref<AbstractDialog> window(co_await made);
  engine::Ref<PlayerInputController> input = Lock(*window);
  // Nothing here waits for the close, so the back action does what LoadWindow does after its wait.
  // A caller that replaces OnBackClick takes over both the unlocking and the destroying. The
  // captured references are weak and do not keep the window alive.
  window->OnBackClick = [input, window] {
    Unlock(input, window.get());
    if (window) engine::Destroy(window->gameObject());
  };
  co_return window;
}

engine::Task<engine::Ref<engine::GameObject>> UIManager::InstansePlainWindow(std::string path) {
  engine::Ref<UIManager> self(this);
  engine::Ref<engine::GameObject> window;
  try {
    // Every game object has a transform, so asking for that lets MakeWindow accept a template
    // without a dialog component.
    engine::Task<engine::Transform*> made = MakeWindow<engine::Transform>(self, path);
    window = engine::Ref<engine::GameObject>((co_await made)->gameObject());
  } catch (const std::exception& failure) {
    // A plain window's opener goes on without it.
    engine::Debug::LogWarning(engine::Format("No window {0}: {1}", path, failure.what()));
  }
  co_return window;
}

engine::Task<OneButtonDialogRef> UIManager::InstanseOneButtonDialog(std::string header, std::string message,
                                                                    std::string buttonText,
                                                                    std::function<void()> buttonClickCallback) {
  engine::Ref<UIManager> self(this);
  engine::Task<::OneButtonDialog*> made = MakeWindow<::OneButtonDialog>(self, OneButtonDialogPrefabPath);
  ::OneButtonDialog* box = co_await made;
  // The strings and the callback are coroutine parameters taken by value, so they are still valid
  // after the load and can be moved into the box.
  box->Init(std::move(header), std::move(message), std::move(buttonText), std::move(buttonClickCallback));
  co_return OneButtonDialogRef(box);
}

engine::Task<engine::Ref<::ProgressDialog>> UIManager::ProgressDialog(std::string header, std::string message,
                                                                      std::function<void()> cloaseButtonClickCallback) {
  engine::Ref<UIManager> self(Instanse());
  // This opener is static and has no object to fall back on, so without a manager the task fails
  // instead of giving a null box.
  if (!self) throw std::runtime_error("No window manager for the progress box");
  engine::Task<::ProgressDialog*> made = MakeWindow<::ProgressDialog>(self, self->ProgressDialogPrefabPath);
  ::ProgressDialog* box = co_await made;
  box->Init(std::move(header), std::move(message), std::move(cloaseButtonClickCallback));
  co_return engine::Ref<::ProgressDialog>(box);
}

engine::Task<void> UIManager::InstanseWelcomeWindow() {
  // The flag is static: it holds for the whole run, even if the manager is made anew, until
  // ResetWelcomeWindow clears it.
  if (engine::Application::platform() == "IPhonePlayer" || _welcomeWindowShowed) co_return;
  _welcomeWindowShowed = true;  // before it loads: a second call meanwhile shows nothing
  // LoadWindow is called directly, so unlike the named windows this one sends no open event.
  engine::Task<void> closed = LoadWindow(engine::Ref<UIManager>(this), WelcomePrefabPath);
  co_await closed;
}

// This opener and those below return the task of OpenNamed as it is, so a failed load reaches
// whoever awaits it.
engine::Task<void> UIManager::PlayerProfile() {
  return OpenNamed("PlayerProfile", &UIManager::PlayerProfilePrefabPath);
}
engine::Task<void> UIManager::PlayerTasks() { return OpenNamed("PlayerTasks", &UIManager::PlayerTasksPrefabPath); }
engine::Task<void> UIManager::RewardWindow() { return OpenNamed("RewardWindow", &UIManager::RewardWindowPrefabPath); }
engine::Task<void> UIManager::MapMenu() { return OpenNamed("MapMenu", &UIManager::MapMenuPrefabPath); }
engine::Task<void> UIManager::WeaponShop() { return OpenNamed("WeaponShop", &UIManager::WeaponShopPrefabPath); }
engine::Task<void> UIManager::WeaponPurchaseDemo() {
  return OpenNamed("WeaponPurchaseDemo", &UIManager::WeaponPurchaseDemoPrefabPath);
}
engine::Task<void> UIManager::AmmoShop() { return OpenNamed("AmmoShop", &UIManager::AmmoShopPrefabPath); }
engine::Task<void> UIManager::EquipmentsShop() {
  return OpenNamed("EquipmentsShop", &UIManager::EquipmentsShopPrefabPath);
}
engine::Task<void> UIManager::ComingSoon() { return OpenNamed("ComingSoon", &UIManager::ComingSoonPrefabPath); }
engine::Task<void> UIManager::Settings() { return OpenNamed("Settings", &UIManager::SettingsPrefabPath); }
engine::Task<void> UIManager::Pause() { return OpenNamed("Pause", &UIManager::PausePrefabPath); }
engine::Task<void> UIManager::PlayerOptions() {
  return OpenNamed("PlayerOptions", &UIManager::PlayerOptionsPrefabPath);
}
engine::Task<void> UIManager::PerformanceOptions() {
  return OpenNamed("PerformanceOptions", &UIManager::PerformanceOptionsPrefabPath);
}
// The event name is independent of the path: this one is reported as GUI.OpenWindow.RateGame while
// the template is UI/RateGameWindow. Changing the name alters the reports, not the window that
// loads.
engine::Task<void> UIManager::RateGameWindow() { return OpenNamed("RateGame", &UIManager::RateGameWindowPrefabPath); }

// Fills the resource table that LoadPrefabAsync reads. The literal paths must equal the path
// fields of the manager: if "UI/ComingSoon" here and ComingSoonPrefabPath differed, opening that
// window would fail with a missing template.
void UIManager::RegisterTemplates() {
  engine::GameObject* manager = engine::GameObject::CreateTemplate("UIManager");
  // Windows lie over the scene's own canvases.
  manager->AddComponent<engine::Canvas>()->SetSortingOrder(10);
  // The manager sits on the canvas object itself, so CanvasTransform is its own transform and the
  // windows become children of that canvas.
  manager->AddComponent<UIManager>();
  engine::Resources::RegisterObject("Managers/UIManager", manager);
  engine::Resources::RegisterObject("UI/OneButtonDialog", MessageWindows::OneButtonDialogTemplate());
  engine::Resources::RegisterObject("UI/ProgressDialog", MessageWindows::ProgressDialogTemplate());
  engine::Resources::RegisterObject("UI/ComingSoon", MessageWindows::ComingSoonTemplate());
  engine::Resources::RegisterObject("UI/BetaTestWindow", MessageWindows::WelcomeWindowTemplate());
  engine::Resources::RegisterObject("UI/PerformanceOptions", PerformanceOptionsDialog::CreateTemplate());
  engine::Resources::RegisterObject(PauseWindow::kTemplatePath, PauseWindow::CreateTemplate());
  engine::Resources::RegisterObject(SettingsWindow::kTemplatePath, SettingsWindow::CreateTemplate());
  engine::Resources::RegisterObject(PlayerOptionsDialog::kTemplatePath, PlayerOptionsDialog::CreateTemplate());
  engine::Resources::RegisterObject(RateGameWindow::kTemplatePath, RateGameWindow::CreateTemplate());
  vendingwindows::RegisterTemplates();
  weaponshop::RegisterTemplates();
  // Inside this class the plain names PlayerProfile and RewardWindow are the opener methods, so
  // the window classes need the leading colons.
  engine::Resources::RegisterObject(::PlayerProfile::kTemplatePath, ::PlayerProfile::CreateTemplate());
  ::RewardWindow::RegisterTemplate();
}
