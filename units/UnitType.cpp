#include "units/UnitType.h"

#include <exception>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/Debug.h"
#include "platform/core/Resources.h"

namespace {

std::map<std::string, UnitType::KindReader>& Kinds() {
  static std::map<std::string, UnitType::KindReader> kinds;
  return kinds;
}

template <class T>
void ReadField(const nlohmann::json& document, const std::string& type, const char* key, T& field) {
  auto it = document.find(key);
  if (it == document.end()) return;
  try {
    field = it->get<T>();
  } catch (const nlohmann::json::exception&) {
    engine::Debug::LogWarning(engine::Format("Unit type {0}: {1} has the wrong type and is ignored", type, key));
  }
}

}  // namespace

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
    error = std::current_exception();
  }
  engine::Task<void> pause = engine::Delay(100);
  co_await pause;
  Semaphore().Release();
  if (error) std::rethrow_exception(error);
  co_return unit;
}

void UnitType::RegisterKind(const std::string& kind, KindReader reader) { Kinds()[kind] = std::move(reader); }

void UnitType::ReadCommonFields(const nlohmann::json& document) {
  ReadField(document, name(), "IsBoss", _isBoss);
  ReadField(document, name(), "MetaType", _metaType);
  ReadField(document, name(), "Reward", Reward);
  ReadField(document, name(), "RewardExp", RewardExp);
  ReadField(document, name(), "IconName", IconName);
}

void UnitType::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(".unittype", [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    std::string name = file.stem().string();
    if (document.is_discarded() || !document.is_object()) {
      engine::Debug::LogError(engine::Format("Unit type file {0} is not a JSON object", file.string()));
      return nullptr;
    }
    auto kindField = document.find("Kind");
    std::string kind = kindField != document.end() && kindField->is_string() ? kindField->get<std::string>() : "";
    auto reader = Kinds().find(kind);
    if (reader == Kinds().end()) {
      engine::Debug::LogError(engine::Format("Unit type file {0} names an unknown kind \"{1}\"", file.string(), kind));
      return nullptr;
    }
    std::shared_ptr<UnitType> type = reader->second(document, name);
    if (type != nullptr) type->ReadCommonFields(document);
    return type;
  });
}
