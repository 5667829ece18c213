/*
 * Serves player accounts, inventories, currencies and leaderboards over HTTPS from one SQLite
 * database. Start loads the title, opens the database, fills the table of operations, gives each a
 * POST route and listens on its own thread until Stop. A request passes through Serve to Handle,
 * which checks the caller, takes the lock of that player or login, opens a transaction and runs
 * the handler; a handler returns JSON or throws a Refusal, which leaves the transaction
 * uncommitted. The server's threads share the locks, fault counters, clock offset and request log.
 * Admin routes skip that path and steer the faults, account flags, clock and log for tests.
 */
#include "tools/backend/BackendService.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include "platform/core/Json.h"
#include "platform/services/BackendError.h"
#include "platform/services/BackendModels.h"
#include "platform/services/BackendTransport.h"
#include "tools/backend/BackendTitle.h"
#include "tools/backend/Sqlite.h"
#include "tools/backend/TaskRewards.h"
#include "tools/common/AcceptBacklog.h"

namespace tools {

namespace {

using nlohmann::json;
using Code = engine::BackendErrorCode;
namespace Op = engine::BackendOperation;

// Marks an answer spoilt on purpose. Serve logs such a request with error code 0, and the error
// handler in Start leaves its empty body alone instead of filling in a refusal.
constexpr const char* kDropHeader = "X-Backend-Fault";
// Counted from the login by Now(), so moving the test clock on by a day ends the sessions too.
constexpr int kSessionHours = 24;
// Compared with std::string::size(), so it counts bytes: thirteen letters of two bytes each in
// UTF-8 make 26 and are refused.
constexpr int kMaxDisplayName = 25;
// The most one server call may add, and the cap on one booking of coins or one task's payment.
// Being far below the range of int, it lets capped 64-bit amounts be narrowed without loss.
constexpr int kMaxGrant = 1000000;
constexpr std::size_t kMaxLoggedRequests = 100000;
// The first number GenerateUserID hands out; the next call gives 100001.
constexpr int kFirstGeneratedUserId = 100000;
// The read-only record of task payments a rewarded video may pay once more; older ones than the
// newest few are forgotten, since the reward window follows its claim within the session.
constexpr const char* kTaskPaymentsKey = "TaskRewardPayments";
constexpr std::size_t kKeptTaskPayments = 32;

// A refusal: the backend's answer with an error code.
struct Refusal {
  // Picks the HTTP status through HttpStatusOf and also goes into the answer's body, where the
  // caller can tell apart refusals that share a status.
  int code;
  std::string message;
};

// Being noreturn, it lets callers go on using a value right after checking it. The exception
// unwinds through Handle before the commit, so a handler may refuse even after it has written
// rows.
[[noreturn]] void Refuse(int code, std::string message) { throw Refusal{code, std::move(message)}; }

// Several codes share a status, and every code not named here becomes 400, so a new error code
// needs a case only if 400 does not suit it.
int HttpStatusOf(int code) {
  switch (code) {
    case Code::NotAuthenticated:
    case Code::InvalidSessionTicket:
    case Code::InvalidDeveloperKey:
      return 401;
    case Code::RequestTooLarge:
      return 413;
    case Code::InternalError:
      return 500;
    default:
      return 400;
  }
}

// Gives 64 lower-case hex characters. Login ids and session tickets are stored and looked up in
// this form, so the plain ones are not in the database and changing the format would orphan the
// stored rows.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0xAF becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

// Takes a count of bytes and gives twice as many characters: 8 bytes make the 16 of a player or
// item instance id, 32 make the 64 of a session ticket.
std::string RandomHex(int bytes, bool upper = false) {
  std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
  // On failure it throws rather than return a guessable id; in a request, Serve turns that into an
  // internal error and nothing is committed.
  if (RAND_bytes(buffer.data(), bytes) != 1) throw std::runtime_error("no random bytes");
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  for (unsigned char b : buffer) {
    hex += digits[b >> 4];
    hex += digits[b & 0xF];
  }
  return hex;
}

// Compares secrets without a timing that tells how much of them matched.
bool SecretEquals(const std::string& given, const std::string& expected) {
  // Hashing both first gives two texts of the same 64 characters, so the comparison can take its
  // length from one of them whatever was sent.
  std::string a = Sha256Hex(given);
  std::string b = Sha256Hex(expected);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The fixed width, from year down to second and in UTC, makes the order of the texts the order of
// the times. The SQL conditions on expiry rely on it, as they compare these columns as text.
std::string IsoUtc(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string Lower(std::string text) {
  // The parameter is an unsigned char because tolower is undefined for a negative char, which a
  // byte above 127 may be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

template <class T>
T Read(const json& body) {
  // Only JSON errors count as the caller's mistake. Another exception passes through to Serve and
  // is answered as an internal error. No return is needed after the catch, since Refuse does not
  // come back.
  try {
    T record{};
    from_json(body, record);
    return record;
  } catch (const json::exception& error) {
    Refuse(Code::InvalidRequest, std::string("the request does not have the call's shape: ") + error.what());
  }
}

// What Handle demands of the caller: nothing more than the title id for Login, a session ticket
// for Client, the developer key for Server.
enum class Access { Login, Client, Server };

// What a handler works with: the caller's player (none for a login), the database inside the
// request's transaction.
struct Context {
  // The body and the connection belong to Handle's stack frame, so a handler must not keep the
  // context beyond its call.
  const json& body;
  std::string playerId;
  SqliteConnection& db;
};

struct Operation {
  Access access;
  // Handed to the transaction in Handle. The handlers that change rows are registered with true,
  // and a new one that writes needs the same.
  bool writes;
  std::function<json(Context&)> run;
};

// The status is the one sent. An error code of 0 stands for a success and also for an answer
// dropped on purpose, so the status is needed to tell those two apart.
struct LogEntry {
  std::string operation;
  int status;
  int errorCode;
};

}  // namespace

struct BackendService::Impl {
  // In the initialiser the outer name is the member and the inner one the parameter; in the body
  // the name would mean the parameter, by then moved from.
  explicit Impl(BackendOptions options) : options(std::move(options)) {}

  BackendOptions options;
  // Filled in Start before the server listens and only read by the handlers, which is why they use
  // it without a lock.
  BackendTitle title;
  std::unique_ptr<SqlitePool> pool;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  // Start's route handlers keep references to these entries. A map leaves its nodes in place when
  // others are added, but an entry must not be removed or replaced while the server runs.
  std::map<std::string, Operation> operations;

  // Guards the map of locks, not what those locks protect.
  std::mutex locksMutex;
  // Shared pointers, so a request keeps its mutex alive and at one address after locksMutex is
  // released, even if the map rehashes meanwhile.
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;

  // How many coming requests are still to be spoilt in each way. The threads count them down by
  // compare and exchange, so a 2 spoils exactly two requests however many run at once.
  std::atomic<int> dropNext{0};
  std::atomic<int> refuseNext{0};
  std::atomic<int> loseAnswerNext{0};  // booked, then answered as over a broken link
  std::atomic<int> refuseCode{Code::ServiceUnavailable};
  std::mutex faultsMutex;
  std::string faultsOnly;  // the one operation the faults are kept for; empty: any
  // Added to the real time in Now(), so sessions, item durations, premium statuses and stored
  // timestamps move together when a test advances the clock.
  std::atomic<long long> clockOffsetSeconds{0};

  std::mutex logMutex;
  std::vector<LogEntry> requestLog;

  // ---- Basics ----

  std::chrono::system_clock::time_point Now() const {
    return std::chrono::system_clock::now() + std::chrono::seconds(clockOffsetSeconds.load());
  }
  std::string NowText() const { return IsoUtc(Now()); }

  // The map's mutex is held just for the lookup. The caller locks the returned mutex afterwards,
  // so a wait for one player does not hold up requests for others.
  std::shared_ptr<std::mutex> LockFor(const std::string& key) {
    std::lock_guard guard(locksMutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
  }

  void Log(const std::string& operation, int status, int errorCode) {
    {
      std::lock_guard guard(logMutex);
      // At 100000 entries the oldest 50000 go at once. Erasing a single one per request would
      // shift the whole vector each time.
      if (requestLog.size() >= kMaxLoggedRequests)
        requestLog.erase(requestLog.begin(), requestLog.begin() + kMaxLoggedRequests / 2);
      requestLog.push_back({operation, status, errorCode});
    }
    // Printed after the log's mutex is released, so a slow console does not make the other threads
    // wait to add their entries.
    if (options.logRequests) {
      std::printf("backend: %s %d%s\n", operation.c_str(), status,
                  errorCode != 0 ? (" " + engine::BackendErrorName(errorCode)).c_str() : "");
      std::fflush(stdout);
    }
  }

  void CreateSchema() {
    auto db = pool->Borrow();
    // Runs at every start, so each table and index is made only if absent. Uniqueness ignores NULL
    // in SQLite, so many players may be without a display name. In user_data the read_only flag is
    // part of the key, so a player can have two records of one name. The granted column is a
    // running number that gives items their order.
    db->Execute(R"(
      CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, display_name TEXT UNIQUE, created TEXT NOT NULL,
        last_login TEXT, banned INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0);
      CREATE TABLE IF NOT EXISTS credentials (hash TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id));
      CREATE TABLE IF NOT EXISTS sessions (hash TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id),
        expires TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS sessions_player ON sessions(player_id);
      CREATE TABLE IF NOT EXISTS currencies (player_id TEXT NOT NULL REFERENCES players(id), code TEXT NOT NULL,
        balance INTEGER NOT NULL, PRIMARY KEY (player_id, code));
      CREATE TABLE IF NOT EXISTS items (instance_id TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id),
        item_id TEXT NOT NULL, item_class TEXT NOT NULL, expiration TEXT, remaining_uses INTEGER NOT NULL DEFAULT 0,
        granted INTEGER NOT NULL);
      CREATE INDEX IF NOT EXISTS items_player ON items(player_id);
      CREATE TABLE IF NOT EXISTS user_data (player_id TEXT NOT NULL REFERENCES players(id), read_only INTEGER NOT NULL,
        key TEXT NOT NULL, value TEXT NOT NULL, updated TEXT NOT NULL, PRIMARY KEY (player_id, read_only, key));
      CREATE TABLE IF NOT EXISTS statistics (player_id TEXT NOT NULL REFERENCES players(id), name TEXT NOT NULL,
        value INTEGER NOT NULL, PRIMARY KEY (player_id, name));
      CREATE INDEX IF NOT EXISTS statistics_board ON statistics(name, value DESC, player_id);
      CREATE TABLE IF NOT EXISTS title_data (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS grants (id TEXT PRIMARY KEY, operation TEXT NOT NULL, player_id TEXT NOT NULL,
        answer TEXT NOT NULL);
    )");
    // The title file's data seeds the title data once; later writes through the server keep.
    SqliteTransaction transaction(*db, true);
    // Existing rows win: a key already in the table keeps its value even when the title file now
    // gives another.
    for (const auto& [key, value] : title.titleData) {
      SqliteStatement(*db, "INSERT OR IGNORE INTO title_data (key, value) VALUES (?, ?)")
          .Bind(1, key)
          .Bind(2, value)
          .Run();
    }
    transaction.Commit();
  }

  // ---- Player data ----

  long long NextCounter(SqliteConnection& db, const std::string& name, long long first) {
    // A new name is stored with `first`, an existing one goes up by one and ignores it: with
    // 100000 the calls give 100000, then 100001. Update and read belong to the caller's
    // transaction, so a refused request also gives its number back.
    SqliteStatement(
        db, "INSERT INTO counters (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET value = value + 1")
        .Bind(1, name)
        .Bind(2, static_cast<std::int64_t>(first))
        .Run();
    SqliteStatement read(db, "SELECT value FROM counters WHERE name = ?");
    read.Bind(1, name);
    read.Step();
    return read.Int(0);
  }

  // Server calls name the player in their body instead of proving a session, so the player is
  // looked up here. A deleted player counts as missing; a banned one passes, since the flag is not
  // read.
  void RequirePlayer(SqliteConnection& db, const std::string& playerId) {
    SqliteStatement find(db, "SELECT deleted FROM players WHERE id = ?");
    find.Bind(1, playerId);
    if (!find.Step() || find.Int(0) != 0) Refuse(Code::AccountNotFound, "no such player");
  }

  // Reads the columns by position, so a query that feeds it must select item_id, instance_id,
  // item_class, expiration and remaining_uses in that order.
  static engine::BackendItemInstance ItemFrom(const SqliteStatement& row) {
    return engine::BackendItemInstance{.itemId = row.Text(0),
                                       .itemInstanceId = row.Text(1),
                                       .itemClass = row.Text(2),
                                       .expiration = row.Text(3),
                                       .remainingUses = static_cast<int>(row.Int(4))};
  }

  std::vector<engine::BackendItemInstance> Inventory(SqliteConnection& db, const std::string& playerId) {
    // Sorted by the grant number, the oldest item first. Counting up a consumable leaves its
    // number alone, so the item keeps its place in the list.
    SqliteStatement rows(db,
                         "SELECT item_id, instance_id, item_class, expiration, remaining_uses FROM items "
                         "WHERE player_id = ? ORDER BY granted, instance_id");
    rows.Bind(1, playerId);
    std::vector<engine::BackendItemInstance> items;
    while (rows.Step()) items.push_back(ItemFrom(rows));
    return items;
  }

  // Holds just the currencies the player has a row for; a currency without one is left out, while
  // Balance reports it as 0.
  std::map<std::string, int> Balances(SqliteConnection& db, const std::string& playerId) {
    SqliteStatement rows(db, "SELECT code, balance FROM currencies WHERE player_id = ?");
    rows.Bind(1, playerId);
    std::map<std::string, int> balances;
    while (rows.Step()) balances[rows.Text(0)] = static_cast<int>(rows.Int(1));
    return balances;
  }

  int Balance(SqliteConnection& db, const std::string& playerId, const std::string& currency) {
    SqliteStatement row(db, "SELECT balance FROM currencies WHERE player_id = ? AND code = ?");
    row.Bind(1, playerId).Bind(2, currency);
    return row.Step() ? static_cast<int>(row.Int(0)) : 0;
  }

  int AddBalance(SqliteConnection& db, const std::string& playerId, const std::string& currency, int amount) {
    // The amount may be negative. For an existing row `excluded.balance` is the amount bound here,
    // so 50 with -20 becomes 30. Nothing stops the result from falling below zero, so a caller
    // that takes money has to check the balance first.
    SqliteStatement(db,
                    "INSERT INTO currencies (player_id, code, balance) VALUES (?, ?, ?) "
                    "ON CONFLICT(player_id, code) DO UPDATE SET balance = balance + excluded.balance")
        .Bind(1, playerId)
        .Bind(2, currency)
        .Bind(3, static_cast<std::int64_t>(amount))
        .Run();
    return Balance(db, playerId, currency);
  }

  // Looks at no expiry, so an item whose time has run out counts as owned for as long as its row
  // exists.
  bool Owns(SqliteConnection& db, const std::string& playerId, const std::string& itemId) {
    SqliteStatement row(db, "SELECT 1 FROM items WHERE player_id = ? AND item_id = ?");
    row.Bind(1, playerId).Bind(2, itemId);
    return row.Step();
  }

  // One catalogue item to the player: consumables count up one instance, the rest are new
  // instances, those with a duration expiring that long from now.
  engine::BackendItemInstance Grant(SqliteConnection& db, const std::string& playerId, const std::string& itemId) {
    auto found = title.catalogue.find(itemId);
    if (found == title.catalogue.end()) Refuse(Code::ItemNotFound, itemId + " is not in the catalogue");
    const CatalogueItem& item = found->second;
    // These two classes keep a count on a single instance; any other class gets a separate
    // instance with 0 uses.
    bool consumable = item.itemClass == "Ammo" || item.itemClass == "Medkit";
    if (consumable) {
      // Without an instance yet, the update touches no row, the query finds nothing and the code
      // below creates the first one with 1 use. A second grant of the same item then brings that
      // instance to 2.
      SqliteStatement(db, "UPDATE items SET remaining_uses = remaining_uses + 1 WHERE player_id = ? AND item_id = ?")
          .Bind(1, playerId)
          .Bind(2, itemId)
          .Run();
      SqliteStatement row(db,
                          "SELECT item_id, instance_id, item_class, expiration, remaining_uses FROM items "
                          "WHERE player_id = ? AND item_id = ?");
      row.Bind(1, playerId).Bind(2, itemId);
      if (row.Step()) return ItemFrom(row);
    }
    // A duration of 0 hours means no expiry, kept as an empty text here; 24 gives the time one day
    // from now.
    engine::BackendItemInstance instance{
        .itemId = itemId,
        .itemInstanceId = RandomHex(8, true),
        .itemClass = item.itemClass,
        .expiration = item.durationHours > 0 ? IsoUtc(Now() + std::chrono::hours(item.durationHours)) : std::string{},
        .remainingUses = consumable ? 1 : 0};
    SqliteStatement insert(
        db,
        "INSERT INTO items (instance_id, player_id, item_id, item_class, expiration, remaining_uses, "
        "granted) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, instance.itemInstanceId).Bind(2, playerId).Bind(3, itemId).Bind(4, item.itemClass);
    // No expiry must be stored as NULL. An empty text would sort before every date and count as
    // long expired, whereas a comparison with NULL is not true in either direction.
    if (instance.expiration.empty()) {
      insert.BindNull(5);
    } else {
      insert.Bind(5, instance.expiration);
    }
    // The number comes from one counter for all players. A player's own items may therefore have
    // gaps between them, and only the order carries meaning.
    insert.Bind(6, static_cast<std::int64_t>(instance.remainingUses))
        .Bind(7, static_cast<std::int64_t>(NextCounter(db, "granted", 1)))
        .Run();
    return instance;
  }

  // Absent keys are left out of the result, and an empty list of keys gives an empty map, unlike
  // TitleData, where it means everything.
  std::map<std::string, engine::BackendDataRecord> Data(SqliteConnection& db, const std::string& playerId,
                                                        bool readOnly, const std::vector<std::string>& keys) {
    std::map<std::string, engine::BackendDataRecord> data;
    for (const std::string& key : keys) {
      SqliteStatement lookup(db,
                             "SELECT value, updated FROM user_data WHERE player_id = ? AND read_only = ? AND key = ?");
      lookup.Bind(1, playerId).Bind(2, static_cast<std::int64_t>(readOnly)).Bind(3, key);
      if (lookup.Step()) data[key] = engine::BackendDataRecord{lookup.Text(0), lookup.Text(1)};
    }
    return data;
  }

  // Replaces the whole value. The readOnly flag belongs to the key: UpdateUserData passes false,
  // so a record written here with true stays out of a client's reach.
  void WriteData(SqliteConnection& db, const std::string& playerId, bool readOnly, const std::string& key,
                 const std::string& value) {
    SqliteStatement(
        db,
        "INSERT INTO user_data (player_id, read_only, key, value, updated) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(player_id, read_only, key) DO UPDATE SET value = excluded.value, updated = excluded.updated")
        .Bind(1, playerId)
        .Bind(2, static_cast<std::int64_t>(readOnly))
        .Bind(3, key)
        .Bind(4, value)
        .Bind(5, NowText())
        .Run();
  }

  std::map<std::string, std::string> TitleData(SqliteConnection& db, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> data;
    SqliteStatement rows(db, "SELECT key, value FROM title_data");
    while (rows.Step()) {
      std::string key = rows.Text(0);
      // No keys means all the title data; a key that is asked for but not stored is silently left
      // out.
      if (keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) data[key] = rows.Text(1);
    }
    return data;
  }

  // ---- Logins ----

  json Login(Context& context, const std::string& kind, const std::string& id, bool createAccount) {
    // The length is in bytes. It is checked before the hash, after which every id would look
    // equally long.
    if (id.empty() || id.size() > 200) Refuse(Code::InvalidRequest, "the login id must be 1 to 200 characters");
    SqliteConnection& db = context.db;
    // The kind is hashed along with the id, so the same id text sent as a custom id and as a
    // device id leads to two separate accounts.
    std::string credential = Sha256Hex(kind + ":" + id);
    std::string playerId;
    bool created = false;
    {
      // The block ends this read statement before the writes that may follow on the same
      // connection.
      SqliteStatement find(db, "SELECT player_id FROM credentials WHERE hash = ?");
      find.Bind(1, credential);
      if (find.Step()) playerId = find.Text(0);
    }
    if (playerId.empty()) {
      if (!createAccount) Refuse(Code::AccountNotFound, "no account for this login");
      playerId = CreatePlayer(db, credential);
      created = true;
    }
    // The old last_login has to be read before the update below, since the answer reports the
    // previous login; for a new account it is NULL and becomes an empty text. A deletion is
    // reported ahead of a ban when both flags are set.
    SqliteStatement player(db, "SELECT banned, deleted, last_login FROM players WHERE id = ?");
    player.Bind(1, playerId);
    player.Step();
    if (player.Int(1) != 0) Refuse(Code::AccountDeleted, "the account was deleted");
    if (player.Int(0) != 0) Refuse(Code::AccountBanned, "the account is banned");
    std::string previous = player.IsNull(2) ? std::string{} : player.Text(2);
    std::string now = NowText();
    SqliteStatement(db, "UPDATE players SET last_login = ? WHERE id = ?").Bind(1, now).Bind(2, playerId).Run();
    // Clears this player's expired sessions only. Those still running stay valid, so a new login
    // does not sign out another device.
    SqliteStatement(db, "DELETE FROM sessions WHERE player_id = ? AND expires < ?")
        .Bind(1, playerId)
        .Bind(2, now)
        .Run();
    // The ticket itself leaves here once, in the answer. The table gets its hash, which
    // SessionPlayer computes again from the header of each later request.
    std::string ticket = RandomHex(32);
    SqliteStatement(db, "INSERT INTO sessions (hash, player_id, expires) VALUES (?, ?, ?)")
        .Bind(1, Sha256Hex(ticket))
        .Bind(2, playerId)
        .Bind(3, IsoUtc(Now() + std::chrono::hours(kSessionHours)))
        .Run();
    return json(engine::LoginResult{
        .playerId = playerId, .sessionTicket = ticket, .newlyCreated = created, .lastLoginTime = previous});
  }

  // The player's row goes in first because the other tables refer to it. All of it runs in the
  // login's transaction, so a starter item missing from the catalogue refuses the login and leaves
  // no half-made account. The display name stays NULL until Rename sets it.
  std::string CreatePlayer(SqliteConnection& db, const std::string& credential) {
    std::string playerId = RandomHex(8, true);
    SqliteStatement(db, "INSERT INTO players (id, created) VALUES (?, ?)").Bind(1, playerId).Bind(2, NowText()).Run();
    SqliteStatement(db, "INSERT INTO credentials (hash, player_id) VALUES (?, ?)")
        .Bind(1, credential)
        .Bind(2, playerId)
        .Run();
    for (const auto& [currency, balance] : title.startingBalances) AddBalance(db, playerId, currency, balance);
    for (const std::string& item : title.starterItems) Grant(db, playerId, item);
    // Written as read-only data, so the client can read its level but not set it through
    // UpdateUserData.
    WriteData(db, playerId, true, "ExperienceData", json{{"level", 1}, {"xp", 0}, {"xpMax", Need(1)}}.dump());
    return playerId;
  }

  // ---- Cloud functions ----

  // `fromServer`: the call came through the server interface, with the developer key.
  json CloudFunction(SqliteConnection& db, const std::string& playerId, const std::string& name,
                     const std::string& selection, int revision, const json& parameter, bool fromServer) {
    // "Live" runs whatever the revision number says. "Specific" must name the deployed revision
    // exactly, and any other word is refused.
    if (selection != "Live" && !(selection == "Specific" && revision == title.cloudScriptRevision)) {
      Refuse(Code::CloudRevisionNotFound, "revision " + std::to_string(revision) + " is not deployed");
    }
    json value;
    std::vector<engine::CloudScriptLogLine> logs;
    if (name == "GenerateUserID") {
      value = NextCounter(db, "userid", kFirstGeneratedUserId);
    } else if (name == "CheckingStatus") {
      // Touches just the two premium classes. Expiry at exactly the current second counts as over
      // here, and StatusFactor's strict comparison agrees, so a status is not both removed and
      // counted. Changes() gives the number of rows deleted.
      SqliteStatement expired(db,
                              "DELETE FROM items WHERE player_id = ? AND item_class IN ('GoldStatus', 'SilverStatus') "
                              "AND expiration IS NOT NULL AND expiration <= ?");
      expired.Bind(1, playerId).Bind(2, NowText()).Run();
      value = json{{"expired", expired.Changes()}};
    } else if (name == "ResetTutorial") {
      GrantStarterWeapons(db, playerId);
      value = true;
    } else if (name == "AddCurrency" || name == "SubtractCurrency") {
      // Both names share one function; the comparison picks the direction, and fromServer decides
      // which limit holds for adding.
      value = ChangeCurrency(db, playerId, Argument(parameter), name == "AddCurrency", fromServer);
    } else if (name == "addPlayerXP") {
      value = AddExperience(db, playerId, Argument(parameter), fromServer, logs);
    } else if (name == "claimRewardForLevelUp") {
      value = ClaimLevelUp(db, playerId, Argument(parameter));
    } else if (name == "LevelComplete" || name == "AdsReward") {
      value = BookLevel(db, playerId, Argument(parameter), name == "LevelComplete");
    } else if (name == "ClaimTaskReward") {
      value = ClaimTaskReward(db, playerId, Argument(parameter), logs);
    } else if (name == "ClaimTaskRewardAgain") {
      value = RepeatTaskReward(db, playerId, Argument(parameter), logs);
    } else if (name == "UnfinishedLevelsReward") {
      // The coins still pending are booked at factor 1, and the end of the level is recorded along
      // with them.
      value = BookPendingCoins(db, playerId, 1, true);
    } else if (name == "resetPlayer") {
      ResetPlayer(db, playerId);
      value = json::object();
    } else if (name == "PendingWaveAward" && !fromServer) {
      // Pending coins are the match server's to grant, through its own interface.
      Refuse(Code::InvalidRequest, "PendingWaveAward is not a client's to call");
    } else {
      Refuse(Code::CloudFunctionNotFound, "no cloud function " + name);
    }
    // A function that fails throws a Refusal instead of returning, so this result stands for
    // success and its error stays empty.
    return json(engine::ExecuteCloudScriptResult{.functionName = name,
                                                 .revision = title.cloudScriptRevision,
                                                 .functionResult = value,
                                                 .error = {},
                                                 .logs = std::move(logs)});
  }

  // The starter weapons again, never the containers: those are granted once, with the account.
  void GrantStarterWeapons(SqliteConnection& db, const std::string& playerId) {
    // Weapons already owned are skipped, so repeating the tutorial's reset adds no second copies.
    for (const std::string& weapon : title.starterSelectedWeapons) {
      if (!Owns(db, playerId, weapon)) Grant(db, playerId, weapon);
    }
    json selected = json::array();
    // The client's selection has ten slots: with three starter weapons the list is three names
    // followed by seven nulls. Weapons beyond the tenth are granted but get no slot.
    for (std::size_t slot = 0; slot < 10; ++slot) {
      selected.push_back(slot < title.starterSelectedWeapons.size() ? json(title.starterSelectedWeapons[slot])
                                                                    : json());
    }
    // Replaces the whole UserState record, so anything else stored in it goes too. It is the
    // writable kind, which the client can change afterwards.
    WriteData(db, playerId, false, "UserState", json{{"SelectedWeapons", selected}}.dump());
  }

  // A function's argument: an object, or the JSON text of one.
  static json Argument(const json& parameter) {
    json argument = parameter;
    if (parameter.is_string()) {
      std::optional<json> parsed = engine::JsonUtility::Parse(parameter.get<std::string>(), "the argument");
      if (!parsed) Refuse(Code::InvalidRequest, "the argument is not JSON");
      argument = std::move(*parsed);
    }
    // A null, a number or an array ends here, so the functions that take the argument can look up
    // members without testing its type.
    if (!argument.is_object()) Refuse(Code::InvalidRequest, "the argument must be an object");
    return argument;
  }

  static int Whole(const json& argument, const char* member) {
    auto it = argument.find(member);
    std::optional<int> number;
    // A fraction, even 2.0, a number in quotes or a missing member leaves `number` empty and is
    // refused below, instead of being rounded or taken as 0.
    if (it != argument.end() && it->is_number_integer()) number = engine::JsonUtility::NumberInRange<int>(*it);
    if (!number) Refuse(Code::InvalidRequest, std::string("the argument needs a whole number ") + member);
    return *number;
  }

  // Reads read-only data. A record that is absent and one that can't be parsed both come back
  // empty, and the callers then start from a default: level 1, no pending levels, no advert used.
  std::optional<json> Record(SqliteConnection& db, const std::string& playerId, const std::string& key) {
    auto data = Data(db, playerId, true, {key});
    auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    return engine::JsonUtility::Parse(it->second.value, key);
  }

  // A negative amount is refused, 0 changes nothing; a client adds only the currencies the
  // title lets it, at most their limit a call.
  json ChangeCurrency(SqliteConnection& db, const std::string& playerId, const json& argument, bool add,
                      bool fromServer) {
    auto code = argument.find("VirtualCurrency");
    if (code == argument.end() || !code->is_string()) Refuse(Code::InvalidRequest, "the argument needs a currency");
    const std::string currency = code->get<std::string>();
    const int amount = Whole(argument, "Amount");
    // The starting balances double as the list of known currencies, so a new currency needs an
    // entry there even if it starts at 0.
    if (!title.startingBalances.contains(currency)) Refuse(Code::CurrencyNotFound, "no currency " + currency);
    if (amount < 0) Refuse(Code::InvalidRequest, "the amount must not be negative");
    int balance = Balance(db, playerId, currency);
    if (add) {
      // The server's ceiling; for a client it is replaced by the currency's own limit, and a
      // currency without one is refused outright.
      int limit = kMaxGrant;
      if (!fromServer) {
        auto allowed = title.clientGrantLimits.find(currency);
        if (allowed == title.clientGrantLimits.end()) Refuse(Code::InvalidRequest, "a client may not add " + currency);
        limit = allowed->second;
      }
      if (amount > limit) Refuse(Code::InvalidRequest, "at most " + std::to_string(limit) + " a call");
      if (amount > 0) balance = AddBalance(db, playerId, currency, amount);
    } else {
      // Keeps the balance from going below zero: 30 with 50 asked is refused and unchanged. The
      // player's lock in Handle keeps another request from spending the coins between this check
      // and the write.
      if (balance < amount) Refuse(Code::InsufficientFunds, "the balance " + std::to_string(balance) + " is too low");
      if (amount > 0) balance = AddBalance(db, playerId, currency, -amount);
    }
    return json{{"Amount", amount}, {"VirtualCurrency", currency}, {"Balance", balance}};
  }

  // Each level reached joins the pending reward levels; past the table's end the experience
  // stops at the last amount.
  json AddExperience(SqliteConnection& db, const std::string& playerId, const json& argument, bool fromServer,
                     std::vector<engine::CloudScriptLogLine>& logs) {
    const int amount = Whole(argument, "value");
    // The server may give up to the general maximum, a client up to what the title allows a call.
    // A caller inside this class that books an already capped amount passes true.
    const int limit = fromServer ? kMaxGrant : title.clientExperienceLimit;
    if (amount < 0) Refuse(Code::InvalidRequest, "the amount must not be negative");
    if (amount > limit) Refuse(Code::InvalidRequest, "at most " + std::to_string(limit) + " a call");
    std::optional<json> record = Record(db, playerId, "ExperienceData");
    int level = 1;
    long long xp = 0;
    if (record && record->is_object()) {
      // The stored level is fitted to the present table, which may have become shorter since: with
      // ten amounts it ends up between 1 and 11.
      level = std::clamp(record->value("level", 1), 1, static_cast<int>(title.experienceTable.size()) + 1);
      xp = std::max(0, record->value("xp", 0));
    }
    json experience{{"level", level}, {"xp", xp}, {"xpMax", Need(level)}};
    // An amount of 0 works as a read: it returns the present progress and writes nothing.
    if (amount == 0) return experience;
    std::optional<json> pendingRecord = Record(db, playerId, "PendingRewardLevels");
    json pending = pendingRecord && pendingRecord->is_array() ? *pendingRecord : json::array();
    // One level more than the table has amounts, since each amount leads from one level to the
    // next: with amounts of 100 and 200 the last level is 3.
    const int lastLevel = static_cast<int>(title.experienceTable.size()) + 1;
    xp += amount;
    // One call may climb several levels. With amounts of 100 and 200, level 1 at 50 plus 300 gives
    // 350; 100 are spent for level 2 and 200 for level 3, which leaves 50, and both 2 and 3 become
    // pending.
    while (level < lastLevel && xp >= Need(level)) {
      xp -= Need(level);
      ++level;
      pending.push_back(level);
      logs.push_back({"Info", "level " + std::to_string(level) + " reached"});
    }
    // The last level has nothing to climb to, so its experience fills up to the last amount and
    // stays there.
    if (level == lastLevel) xp = std::min<long long>(xp, Need(level));
    experience = json{{"level", level}, {"xp", xp}, {"xpMax", Need(level)}};
    WriteData(db, playerId, true, "ExperienceData", experience.dump());
    // Saved in the same transaction as the new level, so no level can be reached without its
    // reward becoming pending.
    WriteData(db, playerId, true, "PendingRewardLevels", pending.dump());
    return experience;
  }

  // The experience from `level` to the next; the last level keeps the last amount.
  int Need(int level) const {
    const auto& table = title.experienceTable;
    // Level 1 reads the first amount. Past the end the last one is used: amounts of 100 and 200
    // give 100, 200 and again 200 for levels 1 to 3. It needs a level of at least 1 and a table
    // with at least one amount.
    return table[std::min(static_cast<std::size_t>(level - 1), table.size() - 1)];
  }

  // Only a level in the player's pending list pays, once, what the title says.
  json ClaimLevelUp(SqliteConnection& db, const std::string& playerId, const json& argument) {
    const int level = Whole(argument, "value");
    std::optional<json> record = Record(db, playerId, "PendingRewardLevels");
    json pending = record && record->is_array() ? *record : json::array();
    // Removes one entry and saves the list before paying. A second claim for the level no longer
    // finds it, and a failure in the payment undoes the removal with it.
    auto found = std::find(pending.begin(), pending.end(), json(level));
    if (found == pending.end()) Refuse(Code::InvalidRequest, "level " + std::to_string(level) + " has no reward");
    pending.erase(found);
    WriteData(db, playerId, true, "PendingRewardLevels", pending.dump());
    json granted = json::object();
    if (!title.levelUpRewards.empty()) {
      // Level 2 is the first that can be reached, so it takes the first reward and level 3 the
      // second. Higher levels than the list covers share its last entry: with three rewards, level
      // 9 gets index 2.
      const std::size_t index =
          std::min(static_cast<std::size_t>(std::max(level - 2, 0)), title.levelUpRewards.size() - 1);
      for (const auto& [currency, amount] : title.levelUpRewards[index]) {
        // An amount of 0 is reported in the answer but makes no booking.
        if (amount > 0) AddBalance(db, playerId, currency, amount);
        granted[currency] = amount;
      }
    }
    return json{{"level", level}, {"granted", granted}};
  }

  // Pays a task of the player's stored task list once, as the task configuration allows, and
  // takes it off the list.
  json ClaimTaskReward(SqliteConnection& db, const std::string& playerId, const json& argument,
                       std::vector<engine::CloudScriptLogLine>& logs) {
    std::string refusal;
    std::optional<TaskRewardClaim> claim = ReadTaskRewardClaim(argument, refusal);
    if (!claim) Refuse(Code::InvalidRequest, refusal);
    // Read from the database and not from the loaded title file, so a configuration set through
    // SetTitleData counts from the next claim on, without a restart.
    std::map<std::string, std::string> data = TitleData(db, {kTaskConfigKey});
    std::optional<json> configuration;
    if (auto it = data.find(kTaskConfigKey); it != data.end()) {
      configuration = engine::JsonUtility::Parse(it->second, kTaskConfigKey);
    }
    if (!configuration) Refuse(Code::InvalidRequest, "the title has no task configuration");
    // UserTasks is writable data, which UpdateUserData can fill with any text, so it has to prove
    // to be a JSON object before a member is read from it.
    auto stored = Data(db, playerId, false, {"UserTasks"});
    std::optional<json> document;
    if (auto it = stored.find("UserTasks"); it != stored.end())
      document = engine::JsonUtility::Parse(it->second.value, "UserTasks");
    if (!document || !document->is_object()) Refuse(Code::InvalidRequest, "the player holds no task");
    // Tasks have factors of their own, apart from those that multiply a level's coins.
    const int status = StatusFactor(db, playerId, title.taskStatusFactors);
    std::optional<TaskReward> reward =
        PriceTaskReward(*configuration, document->value("activeTasks", json()), *claim, status, refusal);
    if (!reward) Refuse(Code::InvalidRequest, refusal);
    (*document)["activeTasks"] = reward->remainingTasks;
    // Only the list of active tasks is replaced; the document's other members are written back as
    // they were read.
    WriteData(db, playerId, false, "UserTasks", document->dump());
    // The reward is computed in 64 bits and capped at 1000000 before it is narrowed to int.
    const int coins = static_cast<int>(std::min<long long>(reward->coins, kMaxGrant));
    const int experience = static_cast<int>(std::min<long long>(reward->experience, kMaxGrant));
    int balance = Balance(db, playerId, "SC");
    if (coins > 0) balance = AddBalance(db, playerId, "SC", coins);
    // Passed as a server's grant, because the amount was priced here and the limit on a client's
    // own calls would refuse a large one. The earlier cap keeps it within the server's limit.
    if (experience > 0) AddExperience(db, playerId, json{{"value", experience}}, true, logs);
    // A rewarded video may pay this claim once more, by its id, the amount paid here.
    const std::string rewardId = RandomHex(16);
    std::optional<json> payments = Record(db, playerId, kTaskPaymentsKey);
    // Records the capped amounts, so the repeat pays what was really paid and not what the
    // configuration says by then. As read-only data the record can't be edited by the client, and
    // the first claim starts it from null.
    WriteData(
        db, playerId, true, kTaskPaymentsKey,
        KeepTaskPayment(
            payments.value_or(json()),
            TaskPayment{.rewardId = rewardId, .taskType = claim->taskType, .coins = coins, .experience = experience},
            kKeptTaskPayments)
            .dump());
    return json{{"TaskType", claim->taskType},
                {"Coins", coins},
                {"Experience", experience},
                {"Balance", balance},
                {"RewardId", rewardId}};
  }

  // Pays a claimed task's payment a second time, once, as much as the claim paid.
  json RepeatTaskReward(SqliteConnection& db, const std::string& playerId, const json& argument,
                        std::vector<engine::CloudScriptLogLine>& logs) {
    std::string refusal;
    std::optional<std::string> rewardId = ReadRepeatClaim(argument, refusal);
    if (!rewardId) Refuse(Code::InvalidRequest, refusal);
    std::optional<json> payments = Record(db, playerId, kTaskPaymentsKey);
    json record = payments.value_or(json());
    // Takes the payment out of `record`, and the shortened list is saved before the coins are
    // added. The same id therefore finds nothing the next time, and both writes stand or fall with
    // the transaction.
    std::optional<TaskPayment> payment = TakeTaskPayment(record, *rewardId);
    if (!payment) Refuse(Code::InvalidRequest, "no task payment " + *rewardId + " to pay again");
    WriteData(db, playerId, true, kTaskPaymentsKey, record.dump());
    const int coins = static_cast<int>(std::min<long long>(payment->coins, kMaxGrant));
    const int experience = static_cast<int>(std::min<long long>(payment->experience, kMaxGrant));
    int balance = Balance(db, playerId, "SC");
    if (coins > 0) balance = AddBalance(db, playerId, "SC", coins);
    // Goes through AddExperience again, so the repeated payment can also raise the level and add
    // pending rewards.
    if (experience > 0) AddExperience(db, playerId, json{{"value", experience}}, true, logs);
    return json{{"TaskType", payment->taskType}, {"Coins", coins}, {"Experience", experience}, {"Balance", balance}};
  }

  // The highest factor of the premium statuses the player holds now, by the level factors or
  // by those given.
  int StatusFactor(SqliteConnection& db, const std::string& playerId) {
    return StatusFactor(db, playerId, title.statusFactors);
  }
  int StatusFactor(SqliteConnection& db, const std::string& playerId, const std::map<std::string, int>& factors) {
    // No premium status leaves the factor at 1. With statuses worth 2 and 3 held together the
    // result is 3, not 6.
    int factor = 1;
    // An item without an expiry has NULL here, the comparison is not true, and the item does not
    // count as a status.
    SqliteStatement rows(db, "SELECT item_class FROM items WHERE player_id = ? AND expiration > ?");
    rows.Bind(1, playerId).Bind(2, NowText());
    while (rows.Step()) {
      if (auto it = factors.find(rows.Text(0)); it != factors.end()) factor = std::max(factor, it->second);
    }
    return factor;
  }

  // The backend decides the factor: a status's own, else the advert's once for the level the
  // pending coins belong to; any other asked factor counts as 1. "LevelComplete" ends that
  // level and counts its scene as completed; "AdsReward" pays the coins so far.
  json BookLevel(SqliteConnection& db, const std::string& playerId, const json& argument, bool endsLevel) {
    const int asked = Whole(argument, "Multiplier");
    std::string scene;
    if (auto it = argument.find("Scene"); it != argument.end() && it->is_string()) {
      // Keeps what comes before the first colon: "Harbor:2" counts as "Harbor". Without a colon
      // find gives npos and substr keeps the whole text. The length is checked after the cut.
      scene = it->get<std::string>().substr(0, it->get<std::string>().find(':'));
      if (scene.size() > 64) Refuse(Code::InvalidRequest, "the scene name is too long");
    }
    // Remembers whether the advert's factor was already used for this level; a missing record
    // means it was not.
    std::optional<json> state = Record(db, playerId, "LevelBooking");
    bool advertUsed = state && state->is_object() && state->value("advertUsed", false);
    int factor = 1;
    const int status = StatusFactor(db, playerId);
    bool advert = false;
    // The asked factor has to match exactly. With a status of 3 and an advert factor of 2, asking
    // 3 gives 3, asking 2 uses the advert, and asking 5 falls back to 1.
    if (status > 1 && asked == status) {
      factor = status;
    } else if (asked == title.advertFactor && asked > 1 && !advertUsed) {
      factor = title.advertFactor;
      advert = true;
    }
    // Returns before any write, so an advert watched with nothing pending is not used up.
    if (Balance(db, playerId, "PC") <= 0) return json{{"Multiplier", factor}, {"Booked", 0}};
    advertUsed = advertUsed || advert;
    // When the level ends, this call resets the advert's record for the next level. The write
    // below is therefore made only for a level that goes on; made in both cases it would undo the
    // reset.
    json booked = BookPendingCoins(db, playerId, factor, endsLevel);
    if (!endsLevel) WriteData(db, playerId, true, "LevelBooking", json{{"advertUsed", advertUsed}}.dump());
    if (endsLevel && !scene.empty()) {
      std::optional<json> completed = Record(db, playerId, "CompletedMaps");
      json maps = completed && completed->is_object() ? *completed : json::object();
      // A scene not seen before counts as 0, and so does a stored value that is no usable number.
      std::optional<int> count = maps.contains(scene) ? engine::JsonUtility::NumberInRange<int>(maps[scene]) : 0;
      // The count is capped before the 1 is added, which keeps the sum within int. A first
      // completion gives 1.
      maps[scene] = std::min(count.value_or(0), kMaxGrant) + 1;
      WriteData(db, playerId, true, "CompletedMaps", maps.dump());
    }
    return booked;
  }

  // The pending coins times `factor` to the coins; a level's end forgets its advert.
  json BookPendingCoins(SqliteConnection& db, const std::string& playerId, int factor, bool endsLevel) {
    const int pending = Balance(db, playerId, "PC");
    long long coins = 0;
    if (pending > 0) {
      // Multiplied in 64 bits so that a large pending sum can't overflow: 700000 at factor 2 is
      // 1400000 and is cut to 1000000.
      coins = std::min<long long>(static_cast<long long>(pending) * factor, kMaxGrant);
      // Takes the full pending sum, not the multiplied or capped one, so the pending balance ends
      // at 0 and the same coins can't be booked twice.
      AddBalance(db, playerId, "PC", -pending);
      AddBalance(db, playerId, "SC", static_cast<int>(coins));
    }
    // Runs even with nothing pending, so UnfinishedLevelsReward also makes the advert available
    // again for the next level.
    if (endsLevel) WriteData(db, playerId, true, "LevelBooking", json{{"advertUsed", false}}.dump());
    return json{{"Multiplier", factor}, {"Booked", coins}};
  }

  // Back to a new player's state; the statistics stay, as the match servers wrote them.
  void ResetPlayer(SqliteConnection& db, const std::string& playerId) {
    // Both kinds of user data go, the writable and the read-only, and with them pending levels and
    // task payments. The player's row, login and sessions stay, so the client remains signed in
    // under the same name.
    for (const char* table : {"DELETE FROM items WHERE player_id = ?", "DELETE FROM currencies WHERE player_id = ?",
                              "DELETE FROM user_data WHERE player_id = ?"}) {
      SqliteStatement(db, table).Bind(1, playerId).Run();
    }
    // The currency rows were deleted just above, so adding the starting balances sets them
    // exactly; before the deletion they would be lost.
    for (const auto& [currency, balance] : title.startingBalances) AddBalance(db, playerId, currency, balance);
    for (const std::string& item : title.starterItems) Grant(db, playerId, item);
    WriteData(db, playerId, true, "ExperienceData", json{{"level", 1}, {"xp", 0}, {"xpMax", Need(1)}}.dump());
    // Last, because it grants only those starter weapons that the starter items have not already
    // brought.
    GrantStarterWeapons(db, playerId);
  }

  // ---- The operations ----

  void Register() {
    // The two helpers are used only inside Register. The handlers they store capture `this` and
    // run later, so the Impl has to stay at its address, which the service's unique_ptr sees to.
    auto client = [&](const char* name, bool writes, std::function<json(Context&)> run) {
      operations[name] = Operation{Access::Client, writes, std::move(run)};
    };
    auto server = [&](const char* name, bool writes, std::function<json(Context&)> run) {
      operations[name] = Operation{Access::Server, writes, std::move(run)};
    };
    // Registered by hand, as the helpers cover the other two kinds of access. The word "custom"
    // goes into the credential's hash, so changing it would cut existing players off from their
    // accounts.
    operations[Op::LoginWithCustomId] = Operation{Access::Login, true, [this](Context& c) {
                                                    auto r = Read<engine::LoginWithCustomIdRequest>(c.body);
                                                    return Login(c, "custom", r.customId, r.createAccount);
                                                  }};
    operations[Op::LoginWithAndroidDeviceId] =
        Operation{Access::Login, true, [this](Context& c) {
                    auto r = Read<engine::LoginWithAndroidDeviceIdRequest>(c.body);
                    return Login(c, "android", r.androidDeviceId, r.createAccount);
                  }};
    client(Op::GetCombinedInfo, false, [this](Context& c) {
      auto r = Read<engine::CombinedInfoRequest>(c.body);
      engine::CombinedInfoResult result;
      if (r.getAccountInfo) {
        SqliteStatement row(c.db, "SELECT display_name, created FROM players WHERE id = ?");
        row.Bind(1, c.playerId);
        row.Step();
        result.accountInfo = {.playerId = c.playerId, .displayName = row.Text(0), .created = row.Text(1)};
      }
      // Both lookups give only the keys named in the request. The title data below is asked for
      // with an empty list, which there means all of it.
      result.userData = Data(c.db, c.playerId, false, r.userDataKeys);
      result.readOnlyData = Data(c.db, c.playerId, true, r.readOnlyDataKeys);
      if (r.getTitleData) result.titleData = TitleData(c.db, {});
      if (r.getInventory) result.inventory = Inventory(c.db, c.playerId);
      if (r.getVirtualCurrency) result.virtualCurrency = Balances(c.db, c.playerId);
      return json(result);
    });
    client(Op::UpdateUserData, true, [this](Context& c) {
      auto r = Read<engine::UpdateUserDataRequest>(c.body);
      // One bad key refuses the whole update: the keys already written in this loop are rolled
      // back with the transaction.
      for (const auto& [key, value] : r.data) {
        if (key.empty() || key.size() > 64) Refuse(Code::InvalidRequest, "a data key must be 1 to 64 characters");
        if (value.empty()) {
          // An empty value deletes the record. The condition on read_only confines this to the
          // client's own data, even if a read-only record has the same key.
          SqliteStatement(c.db, "DELETE FROM user_data WHERE player_id = ? AND read_only = 0 AND key = ?")
              .Bind(1, c.playerId)
              .Bind(2, key)
              .Run();
        } else {
          WriteData(c.db, c.playerId, false, key, value);
        }
      }
      // A version number of the player's data, counted per player: 1 for the first update, 2 for
      // the next. Every accepted update raises it, also one that changed nothing.
      return json(engine::UpdateUserDataResult{static_cast<int>(NextCounter(c.db, "data:" + c.playerId, 1))});
    });
    client(Op::GetUserReadOnlyData, false, [this](Context& c) {
      auto r = Read<engine::GetUserDataRequest>(c.body);
      return json(engine::GetUserDataResult{Data(c.db, c.playerId, true, r.keys)});
    });
    client(Op::GetUserInventory, false, [this](Context& c) {
      return json(engine::GetUserInventoryResult{Inventory(c.db, c.playerId), Balances(c.db, c.playerId)});
    });
    client(Op::GetStoreItems, false, [this](Context& c) {
      auto r = Read<engine::GetStoreItemsRequest>(c.body);
      auto store = title.stores.find(r.storeId);
      if (store == title.stores.end()) Refuse(Code::StoreNotFound, "no store " + r.storeId);
      engine::GetStoreItemsResult result{.storeId = r.storeId, .store = {}};
      for (const auto& [item, price] : store->second.prices) {
        result.store.push_back({.itemId = item, .virtualCurrencyPrices = {{store->second.currency, price}}});
      }
      return json(result);
    });
    client(Op::PurchaseItem, true, [this](Context& c) { return Purchase(c); });
    client(Op::UnlockContainerItem, true, [this](Context& c) { return Unlock(c); });
    client(Op::UpdateUserTitleDisplayName, true, [this](Context& c) { return Rename(c); });
    client(Op::GetLeaderboard, false, [this](Context& c) {
      auto r = Read<engine::GetLeaderboardRequest>(c.body);
      return Board(c.db, r.statisticName, std::max(0, r.startPosition), r.maxResultsCount);
    });
    client(Op::GetLeaderboardAroundPlayer, false, [this](Context& c) {
      auto r = Read<engine::GetLeaderboardAroundPlayerRequest>(c.body);
      RequireStatistic(r.statisticName);
      SqliteStatement mine(c.db, "SELECT value FROM statistics WHERE player_id = ? AND name = ?");
      // The player's own value is needed first, since the rank below is counted against it.
      mine.Bind(1, c.playerId).Bind(2, r.statisticName);
      // A player without a value has no place, so no neighbourhood either.
      if (!mine.Step()) return json(engine::GetLeaderboardResult{});
      std::int64_t value = mine.Int(0);
      // Counts the players ahead, which is the zero-based place. The rule has to mirror Board's
      // order, higher value first and then the lower player id, or the window would miss the
      // player among equal values.
      SqliteStatement rank(
          c.db, "SELECT COUNT(*) FROM statistics WHERE name = ? AND (value > ? OR (value = ? AND player_id < ?))");
      rank.Bind(1, r.statisticName).Bind(2, value).Bind(3, value).Bind(4, c.playerId);
      rank.Step();
      int count = std::clamp(r.maxResultsCount, 0, 100);
      // Centres the window: with 42 players ahead and ten rows asked, it starts at 37. With 3
      // ahead the start would be -2 and becomes 0, so the leaders still get a full window.
      return Board(c.db, r.statisticName, std::max(0, static_cast<int>(rank.Int(0)) - count / 2), count);
    });
    client(Op::GetPlayerStatistics, false, [this](Context& c) {
      auto r = Read<engine::GetPlayerStatisticsRequest>(c.body);
      engine::GetPlayerStatisticsResult result;
      SqliteStatement rows(c.db, "SELECT name, value FROM statistics WHERE player_id = ? ORDER BY name");
      rows.Bind(1, c.playerId);
      while (rows.Step()) {
        std::string name = rows.Text(0);
        // An empty list of names asks for all of the player's statistics.
        if (r.statisticNames.empty() ||
            std::find(r.statisticNames.begin(), r.statisticNames.end(), name) != r.statisticNames.end()) {
          result.statistics.push_back({name, static_cast<int>(rows.Int(1))});
        }
      }
      return json(result);
    });
    // One handler registered under a client's and a server's name; only the proof of identity that
    // Handle demands differs.
    auto titleData = [this](Context& c) {
      auto r = Read<engine::GetTitleDataRequest>(c.body);
      return json(engine::GetTitleDataResult{TitleData(c.db, r.keys)});
    };
    client(Op::ClientGetTitleData, false, titleData);
    // Registered as writing because most functions behind it change rows. The last argument,
    // false, puts the client's limits in force.
    client(Op::ClientExecuteCloudScript, true, [this](Context& c) {
      auto r = Read<engine::ExecuteCloudScriptRequest>(c.body);
      return CloudFunction(c.db, c.playerId, r.functionName, r.revisionSelection, r.specificRevision,
                           r.functionParameter, false);
    });

    server(Op::AddUserVirtualCurrency, true, [this](Context& c) {
      auto r = Read<engine::AddUserVirtualCurrencyRequest>(c.body);
      // These checks come before Once, so a refused request leaves no grant behind and its id can
      // be used again with corrected values.
      RequirePlayer(c.db, r.playerId);
      if (!title.startingBalances.contains(r.virtualCurrency))
        Refuse(Code::CurrencyNotFound, "no currency " + r.virtualCurrency);
      if (r.amount <= 0 || r.amount > kMaxGrant) Refuse(Code::InvalidRequest, "the amount must be 1 to 1000000");
      return Once(c, Op::AddUserVirtualCurrency, r.playerId, r.grantId, [&] {
        int balance = AddBalance(c.db, r.playerId, r.virtualCurrency, r.amount);
        return json(engine::ModifyUserVirtualCurrencyResult{r.playerId, r.virtualCurrency, r.amount, balance});
      });
    });
    server(Op::UpdatePlayerStatistics, true, [this](Context& c) {
      auto r = Read<engine::UpdatePlayerStatisticsRequest>(c.body);
      RequirePlayer(c.db, r.playerId);
      // Every name is checked before the first value is written. The values then replace the
      // stored ones; they are not added to them.
      for (const auto& statistic : r.statistics) RequireStatistic(statistic.statisticName);
      return Once(c, Op::UpdatePlayerStatistics, r.playerId, r.grantId, [&] {
        for (const auto& statistic : r.statistics) {
          SqliteStatement(c.db,
                          "INSERT INTO statistics (player_id, name, value) VALUES (?, ?, ?) "
                          "ON CONFLICT(player_id, name) DO UPDATE SET value = excluded.value")
              .Bind(1, r.playerId)
              .Bind(2, statistic.statisticName)
              .Bind(3, static_cast<std::int64_t>(statistic.value))
              .Run();
        }
        return json(engine::UpdatePlayerStatisticsResult{});
      });
    });
    server(Op::ServerExecuteCloudScript, true, [this](Context& c) {
      auto r = Read<engine::ServerExecuteCloudScriptRequest>(c.body);
      RequirePlayer(c.db, r.playerId);
      // The whole function runs inside Once, so a repeat under the same grant id returns the
      // stored result, log lines included, and pays nothing more.
      return Once(c, Op::ServerExecuteCloudScript, r.playerId, r.grantId, [&] {
        return CloudFunction(c.db, r.playerId, r.functionName, r.revisionSelection, r.specificRevision,
                             r.functionParameter, true);
      });
    });
    server(Op::ServerGetTitleData, false, titleData);
    server(Op::ServerGetUserInventory, false, [this](Context& c) {
      auto r = Read<engine::ServerGetUserInventoryRequest>(c.body);
      RequirePlayer(c.db, r.playerId);
      return json(engine::GetUserInventoryResult{Inventory(c.db, r.playerId), Balances(c.db, r.playerId)});
    });
    server(Op::SetTitleData, true, [](Context& c) {
      auto r = Read<engine::SetTitleDataRequest>(c.body);
      if (r.key.empty() || r.key.size() > 64)
        Refuse(Code::InvalidRequest, "a title data key must be 1 to 64 characters");
      // An empty value removes the key, so title data can't hold an empty text.
      if (r.value.empty()) {
        SqliteStatement(c.db, "DELETE FROM title_data WHERE key = ?").Bind(1, r.key).Run();
      } else {
        SqliteStatement(
            c.db,
            "INSERT INTO title_data (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .Bind(1, r.key)
            .Bind(2, r.value)
            .Run();
      }
      return json(engine::SetTitleDataResult{});
    });
    server(Op::AuthenticateSessionTicket, false, [this](Context& c) {
      auto r = Read<engine::AuthenticateSessionTicketRequest>(c.body);
      // Applies the same test as a client's own request, so a ticket that is expired or belongs to
      // a banned or deleted player is refused here too.
      std::optional<std::string> player = SessionPlayer(c.db, r.sessionTicket);
      if (!player) Refuse(Code::InvalidSessionTicket, "the session ticket is not valid");
      SqliteStatement row(c.db, "SELECT display_name FROM players WHERE id = ?");
      row.Bind(1, *player);
      row.Step();
      return json(engine::AuthenticateSessionTicketResult{*player, row.Text(0)});
    });
  }

  // A grant named by its caller is booked once: sent again under its id (after a lost answer),
  // it gets the first answer and changes nothing. What a refusal rolls back is not remembered.
  json Once(Context& c, const std::string& operation, const std::string& playerId, const std::string& grantId,
            const std::function<json()>& book) {
    // A caller that gives no id gets no protection against repeats: each call books again.
    if (grantId.empty()) return book();
    if (grantId.size() > 128) Refuse(Code::InvalidRequest, "a grant id is at most 128 characters");
    SqliteStatement known(c.db, "SELECT operation, player_id, answer FROM grants WHERE id = ?");
    known.Bind(1, grantId);
    if (known.Step()) {
      // An id already used for another operation or player is refused, rather than answered with a
      // result that belongs to something else. The amounts are not compared: for the same
      // operation and player the first answer stands.
      if (known.Text(0) != operation || known.Text(1) != playerId) {
        Refuse(Code::InvalidRequest, "the grant id " + grantId + " names another grant");
      }
      return json::parse(known.Text(2));
    }
    // The booking and the record of its answer share the request's transaction, so neither can
    // exist without the other. A repeat that arrives while the first is running waits for the
    // player's lock and then finds the record.
    json answer = book();
    SqliteStatement(c.db, "INSERT INTO grants (id, operation, player_id, answer) VALUES (?, ?, ?, ?)")
        .Bind(1, grantId)
        .Bind(2, operation)
        .Bind(3, playerId)
        .Bind(4, answer.dump())
        .Run();
    return answer;
  }

  void RequireStatistic(const std::string& name) {
    if (std::find(title.statistics.begin(), title.statistics.end(), name) == title.statistics.end()) {
      Refuse(Code::StatisticNotFound, "no statistic " + name);
    }
  }

  json Board(SqliteConnection& db, const std::string& statistic, int start, int count) {
    RequireStatistic(statistic);
    // A negative count becomes 0 and gives an empty board; more than 100 rows are not returned in
    // one call.
    count = std::clamp(count, 0, 100);
    engine::GetLeaderboardResult result;
    if (count == 0) return json(result);
    // Equal values are ordered by player id, so each player has one fixed place and consecutive
    // pages neither repeat nor skip anyone while the values stay the same.
    SqliteStatement rows(
        db,
        "SELECT s.player_id, p.display_name, s.value FROM statistics s JOIN players p ON p.id = s.player_id "
        "WHERE s.name = ? ORDER BY s.value DESC, s.player_id LIMIT ? OFFSET ?");
    rows.Bind(1, statistic).Bind(2, static_cast<std::int64_t>(count)).Bind(3, static_cast<std::int64_t>(start));
    // Places count from 0, and players with equal values get different ones.
    int position = start;
    while (rows.Step()) {
      result.leaderboard.push_back({.position = position++,
                                    .playerId = rows.Text(0),
                                    .displayName = rows.Text(1),
                                    .statValue = static_cast<int>(rows.Int(2))});
    }
    return json(result);
  }

  // Charged at the store's own price, in its own currency: a price that differs is refused, as
  // is a balance below it.
  json Purchase(Context& c) {
    auto r = Read<engine::PurchaseItemRequest>(c.body);
    auto store = title.stores.find(r.storeId);
    if (store == title.stores.end()) Refuse(Code::StoreNotFound, "no store " + r.storeId);
    auto price = store->second.prices.find(r.itemId);
    if (price == store->second.prices.end()) Refuse(Code::ItemNotFound, r.itemId + " is not sold in " + r.storeId);
    // The client sends the price it was shown. If the store has changed since, the purchase is
    // refused with the present price instead of charging an unexpected one.
    if (r.virtualCurrency != store->second.currency || r.price != price->second) {
      Refuse(Code::WrongPrice, r.itemId + " costs " + std::to_string(price->second) + " " + store->second.currency);
    }
    // An item on sale has to be in the catalogue as well: at() throws for one that is not, and
    // Serve answers that as an internal error.
    const CatalogueItem& item = title.catalogue.at(r.itemId);
    // Only weapons are limited to one per player. Consumables count up when bought again, and
    // other classes add a new instance.
    if (item.itemClass == "Weapon" && Owns(c.db, c.playerId, r.itemId)) {
      Refuse(Code::ItemAlreadyOwned, "the player owns " + r.itemId + " already");
    }
    int balance = Balance(c.db, c.playerId, store->second.currency);
    if (balance < price->second) {
      Refuse(Code::InsufficientFunds, "the balance " + std::to_string(balance) + " is below the price");
    }
    // Charge and grant share one transaction, so if the grant fails the coins come back.
    AddBalance(c.db, c.playerId, store->second.currency, -price->second);
    return json(engine::PurchaseItemResult{{Grant(c.db, c.playerId, r.itemId)}});
  }

  // A container opens once: its instance goes, its contents come.
  json Unlock(Context& c) {
    auto r = Read<engine::UnlockContainerItemRequest>(c.body);
    // The class is part of the condition, so an ordinary item's id can't be opened as a container.
    // With several of the same kind, the one granted first is used.
    SqliteStatement find(
        c.db,
        "SELECT instance_id FROM items WHERE player_id = ? AND item_id = ? AND item_class = 'TutorialContainer' "
        "ORDER BY granted LIMIT 1");
    find.Bind(1, c.playerId).Bind(2, r.containerItemId);
    if (!find.Step()) Refuse(Code::ContainerNotOwned, "the player has no container " + r.containerItemId);
    std::string instance = find.Text(0);
    // Deleted before the contents are granted, by its instance id, so one container goes and
    // others of the same kind stay. If a grant fails, the rollback brings it back.
    SqliteStatement(c.db, "DELETE FROM items WHERE instance_id = ?").Bind(1, instance).Run();
    const CatalogueItem& container = title.catalogue.at(r.containerItemId);
    engine::UnlockContainerItemResult result{
        .unlockedItemInstanceId = instance, .grantedItems = {}, .virtualCurrency = {}};
    for (const auto& [currency, amount] : container.containerCurrencies) {
      AddBalance(c.db, c.playerId, currency, amount);
      result.virtualCurrency[currency] = amount;
    }
    for (const std::string& item : container.containerItems)
      result.grantedItems.push_back(Grant(c.db, c.playerId, item));
    return json(result);
  }

  json Rename(Context& c) {
    auto r = Read<engine::UpdateDisplayNameRequest>(c.body);
    const std::string& name = r.displayName;
    if (name.empty() || name.size() > kMaxDisplayName)
      Refuse(Code::InvalidDisplayName, "a display name is 1 to 25 characters");
    std::string lower = Lower(name);
    for (const std::string& word : title.profanity) {
      // Matches a listed word anywhere in the name, also inside a longer word. The words are
      // compared as stored against the lower-cased name. An empty entry is skipped, since it would
      // be found in every name.
      if (!word.empty() && lower.find(word) != std::string::npos)
        Refuse(Code::ProfaneDisplayName, "the name is not allowed");
    }
    // The player's own row is excluded, so setting the present name again succeeds. This check
    // gives a clear refusal; the UNIQUE column holds the rule in any case.
    SqliteStatement taken(c.db, "SELECT 1 FROM players WHERE display_name = ? AND id <> ?");
    taken.Bind(1, name).Bind(2, c.playerId);
    if (taken.Step()) Refuse(Code::NameNotAvailable, "another player has this name");
    SqliteStatement(c.db, "UPDATE players SET display_name = ? WHERE id = ?").Bind(1, name).Bind(2, c.playerId).Run();
    return json(engine::UpdateDisplayNameResult{name});
  }

  std::optional<std::string> SessionPlayer(SqliteConnection& db, const std::string& ticket) {
    if (ticket.empty()) return std::nullopt;
    // Bans and deletions are tested at each request and not just at login, so they also end
    // sessions already open. An unknown, expired or blocked ticket gives the same empty result.
    SqliteStatement row(db,
                        "SELECT s.player_id FROM sessions s JOIN players p ON p.id = s.player_id "
                        "WHERE s.hash = ? AND s.expires > ? AND p.banned = 0 AND p.deleted = 0");
    row.Bind(1, Sha256Hex(ticket)).Bind(2, NowText());
    if (!row.Step()) return std::nullopt;
    return row.Text(0);
  }

  // ---- One request ----

  static void Answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    // Bytes that are not valid UTF-8 are replaced in the output. By default dump() would throw on
    // them, after the request was already committed.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  }
  static void AnswerRefusal(httplib::Response& response, const Refusal& refusal) {
    Answer(response, HttpStatusOf(refusal.code),
           json{{"errorCode", refusal.code},
                {"error", engine::BackendErrorName(refusal.code)},
                {"errorMessage", refusal.message}});
  }

  bool FaultsApplyTo(const std::string& operation) {
    // The name is a plain string, unlike the atomic counters, so reading it needs the lock against
    // a test that changes it meanwhile.
    std::lock_guard guard(faultsMutex);
    return faultsOnly.empty() || faultsOnly == operation;
  }

  // The faults a test asked for; true when this request was answered by one.
  bool InjectFault(httplib::Response& response) {
    // A failed exchange puts the counter's present value into `left`, so the loop tests it again
    // and the count can't fall below 0. Drops are used up before refusals: with one of each, the
    // first request is dropped and the second refused.
    for (int left = dropNext.load(); left > 0;) {
      if (dropNext.compare_exchange_weak(left, left - 1)) {
        // No usable answer: a failure status without the backend's error body, as from a broken link.
        response.status = 503;
        response.set_header(kDropHeader, "drop");
        response.set_header("Connection", "close");
        return true;
      }
    }
    for (int left = refuseNext.load(); left > 0;) {
      if (refuseNext.compare_exchange_weak(left, left - 1)) {
        AnswerRefusal(response, Refusal{refuseCode.load(), "refused on request"});
        return true;
      }
    }
    return false;
  }

  // What a test asked for: the request was booked, its answer is lost on the way.
  bool LoseAnswer(httplib::Response& response) {
    // Counts down the same way as InjectFault, but is reached after Handle has committed, so the
    // caller sees a failure although the booking stands. Repeating such a request is what the
    // grant ids are for.
    for (int left = loseAnswerNext.load(); left > 0;) {
      if (loseAnswerNext.compare_exchange_weak(left, left - 1)) {
        // A fresh response, so neither the finished body nor its headers get out with the 503.
        response = httplib::Response{};
        response.status = 503;
        response.set_header(kDropHeader, "drop");
        response.set_header("Connection", "close");
        return true;
      }
    }
    return false;
  }

  void Serve(const std::string& name, const Operation& operation, const httplib::Request& request,
             httplib::Response& response) {
    int errorCode = 0;
    try {
      // Decided once, so a change of the faults' operation in mid-request can't make the two
      // checks below disagree.
      const bool faulty = FaultsApplyTo(name);
      // A request spoilt here never reaches Handle, so nothing of it is booked.
      if (faulty && InjectFault(response)) {
        Log(name, response.status, response.has_header(kDropHeader) ? 0 : refuseCode.load());
        return;
      }
      Handle(operation, request, response);
      // Reached only when Handle succeeded; a refusal jumps past it and does not use up a lost
      // answer.
      if (faulty && LoseAnswer(response)) {
        Log(name, response.status, 0);
        return;
      }
    } catch (const Refusal& refusal) {
      errorCode = refusal.code;
      AnswerRefusal(response, refusal);
    } catch (const std::exception& error) {
      errorCode = Code::InternalError;
      // The details go to the error output only; the caller gets a general text.
      std::fprintf(stderr, "backend: %s failed: %s\n", name.c_str(), error.what());
      AnswerRefusal(response, Refusal{Code::InternalError, "the backend failed"});
    }
    Log(name, response.status, errorCode);
  }

  void Handle(const Operation& operation, const httplib::Request& request, httplib::Response& response) {
    // An empty title id in the options turns this check off.
    if (!options.titleId.empty() && request.get_header_value(engine::kBackendTitleHeader) != options.titleId) {
      Refuse(Code::InvalidTitleId, "the title id does not match");
    }
    std::string why;
    std::optional<json> body = engine::JsonUtility::Parse(request.body, "the request", &why, options.maxBodyBytes);
    if (!body || !body->is_object())
      Refuse(Code::InvalidRequest, why.empty() ? "the request is not a JSON object" : why);

    // The connection is borrowed before the player's lock is taken, so a request waiting for that
    // lock already occupies a connection.
    auto db = pool->Borrow();
    std::string playerId;
    std::string lockKey;
    if (operation.access == Access::Client) {
      // Looked up ahead of the lock, since the lock's key is made from the player id found here.
      std::optional<std::string> player = SessionPlayer(*db, request.get_header_value(engine::kBackendSessionHeader));
      if (!player) Refuse(Code::InvalidSessionTicket, "the session ticket is not valid");
      playerId = *player;
      lockKey = "player:" + playerId;
    } else if (operation.access == Access::Server) {
      // With no developer key set, every server operation is refused, instead of an empty header
      // matching an empty key.
      if (options.developerKey.empty() ||
          !SecretEquals(request.get_header_value(engine::kBackendDeveloperKeyHeader), options.developerKey)) {
        Refuse(Code::InvalidDeveloperKey, "the developer key is not valid");
      }
      auto player = body->find("playerId");
      if (player != body->end() && !player->is_string()) Refuse(Code::InvalidRequest, "the player id must be a text");
      // The same key as for the player's own requests, so a server's grant and a client's purchase
      // for one player run one after the other. Operations that name no player share the bare
      // "player:" key and also run one at a time.
      lockKey = "player:" + (player != body->end() ? player->get<std::string>() : std::string{});
    } else {
      // No player is known yet, so the request's content serves as the key. A login sent twice
      // with the same body runs one after the other, and the second finds the account that the
      // first created instead of making another.
      lockKey = "login:" + Sha256Hex(body->dump());
    }
    std::shared_ptr<std::mutex> lock = LockFor(lockKey);
    std::lock_guard hold(*lock);
    // Declared after the lock, so it is destroyed first: whether committed or rolled back, the
    // transaction is over before the next request for this player gets in.
    SqliteTransaction transaction(*db, operation.writes);
    Context context{*body, playerId, *db};
    // A throw from here skips the commit, and nothing the handler wrote remains.
    json result = operation.run(context);
    transaction.Commit();
    // The answer is filled in only after the commit, so a success is not reported for a booking
    // that failed to be saved.
    Answer(response, 200, result);
  }

  // ---- Test controls ----

  void Admin(const std::string& name, const httplib::Request& request, httplib::Response& response) {
    try {
      // Guarded by the same key as the server operations; with no key set, the controls are closed
      // to everyone.
      if (options.developerKey.empty() ||
          !SecretEquals(request.get_header_value(engine::kBackendDeveloperKeyHeader), options.developerKey)) {
        Refuse(Code::InvalidDeveloperKey, "the developer key is not valid");
      }
      // An empty body counts as an empty object, so controls without parameters can be called with
      // none.
      std::optional<json> body = engine::JsonUtility::Parse(request.body.empty() ? "{}" : request.body, "the request");
      if (!body || !body->is_object()) Refuse(Code::InvalidRequest, "the request is not a JSON object");
      // Members left out fall back to their defaults, so each call sets all the faults anew and an
      // empty object turns them off.
      if (name == "faults") {
        dropNext = body->value("dropNext", 0);
        refuseNext = body->value("refuseNext", 0);
        loseAnswerNext = body->value("loseAnswerNext", 0);
        refuseCode = body->value("refuseCode", static_cast<int>(Code::ServiceUnavailable));
        {
          std::lock_guard guard(faultsMutex);
          faultsOnly = body->value("only", std::string{});
        }
        Answer(response, 200, json::object());
      } else if (name == "account-state") {
        auto db = pool->Borrow();
        // Both flags are written each time and a missing one counts as false, so a call with just
        // the player id lifts a ban and a deletion together.
        SqliteStatement update(*db, "UPDATE players SET banned = ?, deleted = ? WHERE id = ?");
        update.Bind(1, static_cast<std::int64_t>(body->value("banned", false)))
            .Bind(2, static_cast<std::int64_t>(body->value("deleted", false)))
            .Bind(3, body->value("playerId", std::string{}))
            .Run();
        if (update.Changes() == 0) Refuse(Code::AccountNotFound, "no such player");
        Answer(response, 200, json::object());
      } else if (name == "advance-clock") {
        // The calls add up: 12 hours twice make a day. Fractions work too, half an hour being 1800
        // seconds, and a negative number moves the clock back.
        clockOffsetSeconds += static_cast<long long>(body->value("hours", 0.0) * 3600.0);
        Answer(response, 200, json::object());
      } else if (name == "requests") {
        json list = json::array();
        // Held until the answer is built, so no other thread can erase or move entries while they
        // are copied.
        std::lock_guard guard(logMutex);
        for (const LogEntry& entry : requestLog) {
          list.push_back({{"operation", entry.operation}, {"status", entry.status}, {"errorCode", entry.errorCode}});
        }
        Answer(response, 200, json{{"requests", list}});
      } else if (name == "clear-requests") {
        std::lock_guard guard(logMutex);
        requestLog.clear();
        Answer(response, 200, json::object());
      } else {
        Refuse(Code::InvalidRequest, "no such control");
      }
    } catch (const Refusal& refusal) {
      AnswerRefusal(response, refusal);
    } catch (const std::exception& error) {
      // Unlike in Serve, the exception's own text goes to the caller, who has shown the developer
      // key if the failure came after that check.
      AnswerRefusal(response, Refusal{Code::InternalError, error.what()});
    }
  }
};

BackendService::BackendService(BackendOptions options) : _impl(std::make_unique<Impl>(std::move(options))) {}

// The thread must be joined before the members go: its function uses the Impl, and destroying a
// std::thread that is still joinable ends the program.
BackendService::~BackendService() { Stop(); }

int BackendService::port() const { return _impl->port; }

// Meaningful after a successful Start, which stores the port really bound; before it the port is
// 0.
std::string BackendService::baseUrl() const {
  return "https://" + _impl->options.host + ":" + std::to_string(_impl->port);
}

// Reports each failure on the error output and returns false before the listening thread exists,
// so Stop or the destructor can follow at any stage.
bool BackendService::Start() {
  Impl& impl = *_impl;
  std::string error;
  std::optional<BackendTitle> title = BackendTitle::Load(impl.options.titleFile, &error);
  if (!title) {
    std::fprintf(stderr, "backend: %s\n", error.c_str());
    return false;
  }
  impl.title = std::move(*title);
  try {
    // The folder has to exist before the pool opens the file in it; folders that are already there
    // are no error.
    std::filesystem::create_directories(impl.options.dataFolder);
    impl.pool = std::make_unique<SqlitePool>(impl.options.dataFolder / "backend.sqlite");
    impl.CreateSchema();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "backend: can't open the database in %s: %s\n", impl.options.dataFolder.c_str(), e.what());
    return false;
  }
  // Must come before the routes are added below, since they are made from the table it fills.
  impl.Register();

  impl.server = std::make_unique<httplib::SSLServer>(impl.options.certificate.c_str(), impl.options.privateKey.c_str());
  if (!impl.server->is_valid()) {
    std::fprintf(stderr, "backend: can't use the certificate %s with its key\n", impl.options.certificate.c_str());
    return false;
  }
  // At least one thread, as a pool without any would accept connections and answer none.
  int threads = std::max(1, impl.options.threads);
  // httplib takes ownership of the queue returned here and deletes it when listening ends.
  impl.server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  // A larger body is stopped by httplib with a 413 before any handler runs, and the error handler
  // below gives it the backend's form.
  impl.server->set_payload_max_length(impl.options.maxBodyBytes);
  // An answer goes out at once instead of waiting on the caller's delayed acknowledgement.
  impl.server->set_tcp_nodelay(true);
  // A client that keeps its connection makes a player's start-up one handshake, not twelve.
  impl.server->set_keep_alive_max_count(100);
  for (const auto& [name, operation] : impl.operations) {
    // The name is copied, but the operation is captured as a reference into the map, which
    // therefore must not change while the server exists.
    impl.server->Post("/" + name, [&impl, name = name, &operation = operation](const httplib::Request& request,
                                                                               httplib::Response& response) {
      impl.Serve(name, operation, request, response);
    });
  }
  // The control's name is the part of the path after "/admin/", of lower-case letters and hyphens.
  // An unknown name that fits the pattern reaches Admin and is refused there.
  impl.server->Post(R"(/admin/([a-z\-]+))", [&impl](const httplib::Request& request, httplib::Response& response) {
    impl.Admin(request.matches[1], request, response);
  });
  // Answers httplib makes itself (a body too large or cut off, an unknown address) in the
  // backend's error form, so the caller gets a clear refusal.
  impl.server->set_error_handler(
      httplib::Server::HandlerWithResponse([&impl](const httplib::Request& request, httplib::Response& response) {
        // httplib calls this for every error status, also for refusals that Serve has already
        // written. Those have a body and stay as they are; a dropped answer has none, but its
        // header marks it as meant to be empty.
        if (!response.body.empty() || response.has_header(kDropHeader))
          return httplib::Server::HandlerResponse::Unhandled;
        int code = response.status == 413   ? Code::RequestTooLarge
                   : response.status == 500 ? Code::InternalError
                                            : Code::InvalidRequest;
        std::string message = response.status == 413   ? "the request body is larger than the backend takes"
                              : response.status == 404 ? "no operation " + request.path
                              : response.status == 400 ? "the request could not be read (cut off or malformed)"
                                                       : "the request failed";
        std::fprintf(stderr, "backend: %s %d: %s\n", request.path.c_str(), response.status, message.c_str());
        // AnswerRefusal derives the status from the error code, which would turn a 404 into a 400,
        // so the original is kept and put back.
        int status = response.status;
        Impl::AnswerRefusal(response, Refusal{code, message});
        response.status = status;
        // Without its leading slash the path has the form of the operation names that Serve logs,
        // so one search of the log finds both.
        impl.Log(request.path.empty() ? "?" : request.path.substr(1), status, code);
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Port 0 lets the system choose a free one, which is then stored. A failed bind gives -1 in
  // either case, and the check below covers both.
  impl.port = impl.options.port == 0
                  ? impl.server->bind_to_any_port(impl.options.host)
                  : (impl.server->bind_to_port(impl.options.host, impl.options.port) ? impl.options.port : -1);
  if (impl.port <= 0) {
    std::fprintf(stderr, "backend: can't listen on %s:%d\n", impl.options.host.c_str(), impl.options.port);
    return false;
  }
  RaiseAcceptBacklog(impl.port);
  // Listening blocks, so it gets its own thread. The port is bound by now, so port() and baseUrl()
  // are usable as soon as Start returns.
  impl.thread = std::thread([&impl] { impl.server->listen_after_bind(); });
  return true;
}

// May be called twice, or after a failed Start: a server that was not made and a thread that is
// not running are both skipped. The server has to be stopped before the join, or the join would
// wait for a listen loop that does not end.
void BackendService::Stop() {
  Impl& impl = *_impl;
  if (impl.server) impl.server->stop();
  if (impl.thread.joinable()) impl.thread.join();
}

}  // namespace tools
