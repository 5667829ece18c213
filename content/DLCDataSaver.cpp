#include "content/DLCDataSaver.h"

#include <thread>

#include "platform/core/Files.h"

namespace DLC {
namespace {
// Two loaders may name the same file (two list lines ending in the same file name): their
// writes take turns, so neither sees the other's half-written temporary file.
std::mutex g_writes;
}  // namespace

DataSaver::DataSaver()
    : _shared(std::make_shared<Shared>()), saveComplete(_shared->saveComplete), saveFailed(_shared->saveFailed) {}

DataSaver::~DataSaver() {
  std::lock_guard lock(_shared->mutex);
  _shared->saveComplete.Clear();
  _shared->saveFailed.Clear();
}

void DataSaver::Start(std::string bytes, std::filesystem::path path) {
  std::thread([shared = _shared, bytes = std::move(bytes), path = std::move(path)] {
    Save(*shared, bytes, path);
  }).detach();
}

void DataSaver::Save(Shared& shared, const std::string& bytes, const std::filesystem::path& path) {
  bool saved = false;
  try {
    std::lock_guard writes(g_writes);
    saved = engine::Files::WriteFileAtomic(path, bytes);  // logs the reason when it fails
  } catch (const std::exception&) {
    saved = false;
  }
  std::lock_guard lock(shared.mutex);
  (saved ? shared.saveComplete : shared.saveFailed).Invoke();
}

}  // namespace DLC
