/*
 * Books coins, experience and rating on the backend through one queue. Each grant call ends in
 * Enqueue, which gives the grant an id and starts Work if it is idle; Work hands the front grant
 * to Send, waits for it and pops it. Send builds the request for the grant's kind and repeats it
 * through Answered while the connection fails. Start loads the key and the client configuration,
 * and experience grants wait for that configuration. SendHeld lets a quitting server wait until
 * the queue is empty.
 */
#include "server/ServerRewardController.h"

#include <cstdlib>
#include <deque>
#include <random>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/HTTPConfigsController.h"
#include "foundations/CommandLineArgs.h"
#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/services/Backend.h"

namespace {

constexpr const char* kClientConfig = "ClientConfig.json";

// Names this run's grants apart from every other run's: the backend remembers grant ids.
std::string RunId() {
  std::random_device random;
  std::string id;
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    // Each draw of 32 bits gives eight hex digits, lowest first: 0x1f becomes f1000000. Four draws
    // make an id of 32 digits.
    unsigned bits = random();
    for (int j = 0; j < 8; ++j, bits >>= 4) id += kHex[bits & 0xF];
  }
  return id;
}

// One backend request, sent again after each lost answer until it is answered.
template <class Result, class Call>
engine::Task<engine::BackendResult<Result>> Answered(Call call, const std::string& what) {
  double delay = ServerRewardController::kFirstRetryDelay;
  while (true) {
    // The call is made anew on each pass but sends the same request object, grant id included. It
    // refers to locals of Send, which live on because Send stays suspended in its await meanwhile.
    engine::BackendResult<Result> result = co_await call();
    // A refusal is an answer too and goes back to the caller; a ConnectionError alone leads to
    // another round.
    if (result.ok() || result.error()->code != engine::BackendErrorCode::ConnectionError) co_return result;
    delay *= ServerRewardController::kRetryGrowth;
    engine::Debug::LogWarning(
        engine::Format("[PlayFab] {0}: no answer ({1}); sent again in {2} s", what, result.error()->Report(), delay));
    co_await engine::Delay(delay);
  }
}

// One line per grant the backend booked, as the local runs and their tests read them.
void LogBooked(const std::string& player, int amount, const char* what) {
  engine::Debug::Log(engine::Format("Reward sender: booked player \"{0}\" {1} {2}", player, amount, what));
}

// The grant booked, or the refusal, in the log.
template <class Result, class Grant>
void Logged(const engine::BackendResult<Result>& result, const Grant& grant, const char* what) {
  if (result.ok()) {
    LogBooked(grant.player, grant.amount, what);
  } else {
    engine::Debug::LogError("[PlayFab] " + result.error()->Report());
  }
}

engine::Task<void> Refused(std::string why) {
  // Thrown inside a coroutine, which the co_return makes of this function, so the caller gets a
  // faulted task and no exception.
  throw std::runtime_error(why);
  co_return;
}

}  // namespace

// One reward on its way to the backend. Enqueue sets the id, which must stay the same through the
// retries so that a repeated request can be recognized.
struct ServerRewardController::Grant {
  enum class Kind { Coins, Experience, Rating };
  Kind kind = Kind::Coins;
  std::string player;
  int amount = 0;
  std::string id;
  std::optional<engine::TaskCompletionSource<void>> done;  // coins only
};

// The state the sender's coroutines share. They hold it by shared_ptr, so it outlives the
// controller while a send or the configuration load is still under way.
struct ServerRewardController::Queue {
  std::deque<Grant> grants;
  bool working = false;
  std::optional<int> revision;
  // Set once the load has ended, with or without a revision; until then experience grants wait.
  bool configLoaded = false;
  std::string run = RunId();
  unsigned long long next = 0;
};

bool ServerRewardController::GrantsToBackend() {
  CommandLineArgs* args = CommandLineArgs::Instanse();
  return args != nullptr && args->HasSwitch("-server");
}

// For a data folder /srv/game/Data the joined path /srv/game/Data/../Playfab.cfg becomes
// /srv/game/Playfab.cfg.
std::filesystem::path ServerRewardController::KeyFilePath() {
  // Beside the data folder as named, also when that folder is a link to the assets elsewhere.
  return std::filesystem::path(engine::Application::dataPath().string() + "/../" + kKeyFileName).lexically_normal();
}

// A key already in the settings wins and the disk isn't touched, so the call can be repeated
// before each grant at little cost. `error` may be null and is written on failure alone.
bool ServerRewardController::InitEditorKeys(std::string* error) {
  engine::BackendSettings& settings = engine::Backend::Settings();
  if (!settings.developerSecretKey.empty()) return true;
  const std::filesystem::path path = KeyFilePath();
  std::string why;
  std::error_code missing;
  // The error_code overload reports through `missing` and doesn't throw; a path that can't be
  // examined counts as missing.
  if (!std::filesystem::exists(path, missing)) {
    engine::Debug::LogError(engine::Format("NotFileExists {0} in {1}", path.string(), "PlayfabConfigsController"));
    why = "the server key file " + path.string() + " does not exist";
  } else if (std::optional<engine::BackendServerKey> key = engine::BackendServerKey::ReadFile(path, &why)) {
    settings.developerSecretKey = key->developerSecretKey;
    settings.titleId = key->titleId;
    engine::Debug::Log(engine::Format("PlayfabConfigsController: title id {0}", key->titleId));
    return true;
  } else {
    engine::Debug::LogError(engine::Format("The server key file can't be used: {0}", why));
  }
  if (error != nullptr) *error = why;
  return false;
}

bool ServerRewardController::UseBackendFromEnvironment() {
  const char* url = std::getenv("TARNBY_BACKEND_URL");
  if (url == nullptr || *url == '\0') return false;
  const char* ca = std::getenv("TARNBY_BACKEND_CA");
  engine::Backend::UseHttps({url, ca != nullptr ? ca : ""});
  engine::Debug::Log(engine::Format("The server grants through the backend at {0}", url));
  return true;
}

void ServerRewardController::Start() {
  // A grant asked for before Start has already made the queue; replacing it would lose track of
  // what it holds.
  if (!_queue) _queue = std::make_shared<Queue>();
  // A failure is not final here: PendingWaveAward and Send try the key file again, so a file put
  // in place later is still picked up.
  InitEditorKeys();
  LoadConfiguration(_queue, LoadClientConfig());
}

engine::Task<std::optional<std::string>> ServerRewardController::LoadClientConfig() {
  return HTTPConfigsController::LoadConfig(kClientConfig);
}

engine::Task<void> ServerRewardController::LoadConfiguration(std::shared_ptr<Queue> queue,
                                                             engine::Task<std::optional<std::string>> text) {
  std::optional<std::string> document;
  try {
    document = co_await text;
  } catch (const std::exception& error) {
    engine::Debug::LogError(engine::Format("{0} could not be loaded: {1}", kClientConfig, error.what()));
  }
  std::optional<nlohmann::json> parsed;
  if (document) parsed = engine::JsonUtility::Parse(*document, kClientConfig);
  auto revision = parsed && parsed->is_object() ? parsed->find("CloudScriptRevision") : nlohmann::json::iterator{};
  // The is_object test comes before the comparison with end(), because for anything but an object
  // the iterator is a default one that belongs to no document.
  if (parsed && parsed->is_object() && revision != parsed->end() && revision->is_number_integer()) {
    queue->revision = revision->get<int>();
  } else {
    // The experience still goes out, to the revision the backend runs.
    engine::Debug::LogError(
        engine::Format("{0} names no CloudScriptRevision; experience goes to the live revision", kClientConfig));
  }
  // Set on both paths: Send polls it before an experience grant, and if it stayed false that grant
  // would hold up the whole queue.
  queue->configLoaded = true;
}

std::optional<int> ServerRewardController::CloudScriptRevision() const {
  return _queue ? _queue->revision : std::nullopt;
}
// Tells apart the two cases in which CloudScriptRevision gives none: not read yet, and read
// without a usable revision.
bool ServerRewardController::clientConfigLoaded() const { return _queue && _queue->configLoaded; }

engine::Task<void> ServerRewardController::PendingWaveAward(std::string player, int reward) {
  // Without a key nothing is queued, and the caller gets the faulted task at once.
  if (!InitEditorKeys()) return Refused("the server has no backend key; the coins are not granted");
  engine::TaskCompletionSource<void> done;
  // The grant carries a copy of the completion source, through which Send settles the task
  // returned below.
  Enqueue(Grant{.kind = Grant::Kind::Coins, .player = std::move(player), .amount = reward, .id = {}, .done = done});
  return done.Task();
}

void ServerRewardController::AddPlayerExperience(std::string player, int amount) {
  if (amount <= 0 || player.empty()) return;
  Enqueue(Grant{.kind = Grant::Kind::Experience, .player = std::move(player), .amount = amount, .id = {}, .done = {}});
}

void ServerRewardController::AddRating(std::string player, int rating) {
  Enqueue(Grant{.kind = Grant::Kind::Rating, .player = std::move(player), .amount = rating, .id = {}, .done = {}});
}

void ServerRewardController::Enqueue(Grant grant) {
  if (!_queue) _queue = std::make_shared<Queue>();
  // The counter goes up before it is read, so the first grant of a run ab12 gets the id ab12/1.
  grant.id = _queue->run + "/" + std::to_string(++_queue->next);
  _queue->grants.push_back(std::move(grant));
  // One worker at a time: a second one would send the same front grant again and then pop one that
  // was not sent.
  if (!_queue->working) Work(_queue);
}

std::size_t ServerRewardController::HeldCount() const { return _queue ? _queue->grants.size() : 0; }

// Waits for each grant to finish before it takes the next, which keeps the order of asking. Grants
// added meanwhile are taken up by the same loop.
engine::Task<void> ServerRewardController::Work(std::shared_ptr<Queue> queue) {
  queue->working = true;
  while (!queue->grants.empty()) {
    // Kept in the queue while on its way, so that it counts as held.
    engine::Task<void> sent = Send(queue, queue->grants.front());
    try {
      co_await sent;
    } catch (const std::exception& error) {
      // The failed grant is dropped like an answered one, so those behind it still go out.
      engine::Debug::LogError(engine::Format("[PlayFab] a grant failed: {0}", error.what()));
    }
    queue->grants.pop_front();
  }
  // Nothing suspends between the last empty check and this line, so no grant queued on the same
  // thread can slip in between and be left without a worker.
  queue->working = false;
}

engine::Task<void> ServerRewardController::Send(std::shared_ptr<Queue> queue, Grant grant) {
  engine::BackendServer& server = engine::Backend::Server();
  // The key is looked for again, as experience and rating are queued without a check. If there is
  // still none the grant is given up, and the task of a coin grant is faulted.
  if (!server.HasDeveloperKey() && !InitEditorKeys()) {
    if (grant.done) grant.done->TrySetException(std::make_exception_ptr(std::runtime_error("no backend key")));
    co_return;
  }
  switch (grant.kind) {
    case Grant::Kind::Coins: {
      engine::AddUserVirtualCurrencyRequest coins{
          .playerId = grant.player, .virtualCurrency = kCoins, .amount = grant.amount, .grantId = grant.id};
      engine::BackendResult<engine::ModifyUserVirtualCurrencyResult> added =
          co_await Answered<engine::ModifyUserVirtualCurrencyResult>(
              [&] { return engine::Backend::Server().AddUserVirtualCurrency(coins); }, "the coins");
      Logged(added, grant, "coins");
      // The statistic goes out after a refused grant too.
      engine::UpdatePlayerStatisticsRequest statistic{
          .playerId = grant.player, .statistics = {{kWaveStatistic, grant.amount}}, .grantId = grant.id + "/statistic"};
      // The statistic has its own id, such as ab12/1/statistic beside ab12/1 for the coins, so
      // that it isn't taken for the request already booked.
      engine::BackendResult<engine::UpdatePlayerStatisticsResult> counted =
          co_await Answered<engine::UpdatePlayerStatisticsResult>(
              [&] { return engine::Backend::Server().UpdatePlayerStatistics(statistic); }, "the wave statistic");
      if (!counted.ok()) engine::Debug::LogError("[PlayFab] " + counted.error()->Report());
      // The coins alone decide the task; a failed statistic was logged above and changes nothing
      // here.
      if (added.ok()) {
        grant.done->TrySetResult();
      } else {
        grant.done->TrySetException(
            std::make_exception_ptr(std::runtime_error("the coins were refused: " + added.error()->Report())));
      }
      co_return;
    }
    // Relies on Start having begun the configuration load: the wait below lasts until that load is
    // over and holds back the grants queued behind this one.
    case Grant::Kind::Experience: {
      while (!queue->configLoaded) co_await engine::Delay(0.5);
      // With revision 7 read this asks for Specific and 7; with none, for Live and 0.
      engine::ServerExecuteCloudScriptRequest run{.playerId = grant.player,
                                                  .functionName = kExperienceFunction,
                                                  .functionParameter = nlohmann::json{{"value", grant.amount}},
                                                  .revisionSelection = queue->revision ? "Specific" : "Live",
                                                  .specificRevision = queue->revision.value_or(0),
                                                  .grantId = grant.id};
      engine::BackendResult<engine::ExecuteCloudScriptResult> result =
          co_await Answered<engine::ExecuteCloudScriptResult>(
              [&] { return engine::Backend::Server().ExecuteCloudScript(run); }, "the experience");
      if (!result.ok()) {
        engine::Debug::LogError("[PlayFab] " + result.error()->Report());
        co_return;
      }
      for (const engine::CloudScriptLogLine& line : result->logs) {
        engine::Debug::LogError(engine::Format("playeFabResult {0} {1}", line.level, line.message));
      }
      // An answered request can still report that the function itself failed, so a booking is
      // logged in the last branch alone.
      if (result->HasFunctionError()) {
        engine::Debug::LogError(engine::Format("[PlayFab] {0} failed: {1}", kExperienceFunction, result->error.error));
      } else {
        LogBooked(grant.player, grant.amount, "experience");
      }
      co_return;
    }
    case Grant::Kind::Rating: {
      engine::UpdatePlayerStatisticsRequest rating{
          .playerId = grant.player, .statistics = {{kRatingStatistic, grant.amount}}, .grantId = grant.id};
      engine::BackendResult<engine::UpdatePlayerStatisticsResult> result =
          co_await Answered<engine::UpdatePlayerStatisticsResult>(
              [&] { return engine::Backend::Server().UpdatePlayerStatistics(rating); }, "the rating");
      Logged(result, grant, "rating");
      co_return;
    }
  }
}

// Sends nothing itself but watches the queue that Work empties. It has its own pointer to the
// queue and doesn't use the controller after the first line. Grants added during the wait must go
// out as well for a result of true.
engine::Task<bool> ServerRewardController::SendHeld(double seconds) {
  std::shared_ptr<Queue> queue = _queue;
  if (!queue || queue->grants.empty()) co_return true;
  constexpr double kStep = 0.1;
  // Counts steps of 0.1 s and not the clock: a limit of 0.25 s lets three steps pass, about 0.3 s.
  for (double waited = 0; waited < seconds && !queue->grants.empty(); waited += kStep) co_await engine::Delay(kStep);
  if (!queue->grants.empty()) {
    engine::Debug::LogError(
        engine::Format("{0} grants were not answered within {1} s and are lost", queue->grants.size(), seconds));
  }
  co_return queue->grants.empty();
}

engine::Task<bool> ServerRewardController::SendAllHeld(double seconds) {
  // The cast gives null both when there is no reward controller and when it is of another kind;
  // either way there is nothing to wait for.
  auto* sender = dynamic_cast<ServerRewardController*>(RewardController::Instanse());
  if (sender == nullptr) co_return true;
  engine::Task<bool> sent = sender->SendHeld(seconds);
  co_return co_await sent;
}
