/*
 * Turns ".unittype" JSON files into unit types and spaces out queued spawns. The loader parses a
 * file, finds the reader registered under its "Kind", lets that reader build the type and then
 * fills in the shared fields. A kind must therefore be registered before its files are loaded. A
 * file that cannot be used gives null and an error, while a bad shared field costs only a warning
 * and keeps its value.
 */
#include "units/UnitType.h"

#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

namespace {

// The function-local static is built on first use, so kinds can register from static initialisers
// of other files, in whatever order those run.
std::map<std::string, UnitType::KindReader>& Kinds() {
  static std::map<std::string, UnitType::KindReader> kinds;
  return kinds;
}

// A field the type file names; a value of the wrong type, or a number outside [min, max],
// keeps the field's default and says so, naming the file and the field.
template <class T>
void ReadField(const nlohmann::json& document, const std::string& source, const char* key, T& field) {
  auto it = document.find(key);
  if (it == document.end()) return;
  try {
    field = it->get<T>();
  } catch (const nlohmann::json::exception&) {
    engine::Debug::LogWarning(engine::Format("Unit type file {0}: {1} has the wrong type and is ignored", source, key));
  }
}

template <class T>
void ReadNumber(const nlohmann::json& document, const std::string& source, const char* key, T& field, T min, T max) {
  auto it = document.find(key);
  if (it == document.end()) return;
  if (std::optional<T> value = engine::JsonUtility::NumberInRange<T>(*it, min, max)) {
    field = *value;
    return;
  }
  engine::Debug::LogWarning(
      engine::Format("Unit type file {0}: {1} must be a number from {2} to {3} and is ignored", source, key, min, max));
}

}  // namespace

// One permit, shared by every type, so a queued spawn of one type also holds back the queued
// spawns of the others.
engine::AsyncSemaphore& UnitType::Semaphore() {
  static engine::AsyncSemaphore semaphore(1, 1);
  return semaphore;
}

engine::Task<Unit*> UnitType::QueueSpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) {
  engine::Task<void> slot = Semaphore().WaitAsync();
  co_await slot;
  Unit* unit = nullptr;
  std::exception_ptr error;
  try {
    unit = SpawnNewUnit(position, rotation, passive);
  } catch (...) {
    // The exception is kept for later because a handler cannot co_await, and the permit must be
    // released before it goes on. If it escaped here, the permit would stay taken and every later
    // queued spawn would wait for ever.
    error = std::current_exception();
  }
  // The pause runs while the permit is still held; that is what separates this spawn from the next
  // one, after a failed spawn too.
  engine::Task<void> pause = engine::Delay(100);
  co_await pause;
  Semaphore().Release();
  if (error) std::rethrow_exception(error);
  co_return unit;
}

// Registering the same kind again replaces its reader.
void UnitType::RegisterKind(const std::string& kind, KindReader reader) { Kinds()[kind] = std::move(reader); }

void UnitType::ReadCommonFields(const nlohmann::json& document, const std::string& source) {
  // Kill rewards are added up per player for a whole match: never negative, never beyond int.
  ReadField(document, source, "IsBoss", _isBoss);
  ReadField(document, source, "MetaType", _metaType);
  ReadNumber(document, source, "Reward", Reward, 0.f, kMaxReward);
  ReadNumber(document, source, "RewardExp", RewardExp, 0, std::numeric_limits<int>::max());
  ReadField(document, source, "IconName", IconName);
}

void UnitType::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(
      ".unittype", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<nlohmann::json> parsed = engine::JsonUtility::Parse(text.str(), file.string(), &error);
        // The file name without its extension: Walker.unittype hands the reader the name "Walker".
        std::string name = file.stem().string();
        if (!parsed || !parsed->is_object()) {
          engine::Debug::LogError(engine::Format("Unit type file {0} is not a JSON object{1}", file.string(),
                                                 error.empty() ? std::string() : " (" + error + ")"));
          return nullptr;
        }
        const nlohmann::json& document = *parsed;
        auto kindField = document.find("Kind");
        // The string check comes first because get<std::string>() throws on a value of another
        // type.
        std::string kind = kindField != document.end() && kindField->is_string() ? kindField->get<std::string>() : "";
        auto reader = Kinds().find(kind);
        if (reader == Kinds().end()) {
          engine::Debug::LogError(
              engine::Format("Unit type file {0} names an unknown kind \"{1}\"", file.string(), kind));
          return nullptr;
        }
        std::shared_ptr<UnitType> type = reader->second(document, name);
        // Runs after the reader, so a shared field present and valid in the file overrides what
        // the reader set. A reader may return null, which is passed on.
        if (type != nullptr) type->ReadCommonFields(document, file.string());
        return type;
      });
}
