#pragma once
// Writes one downloaded bundle to storage on a thread of its own, so a large file never stalls
// a frame. Its events are raised on that thread: listeners only set flags that the main thread
// polls, and subscribe before the first Start.
//
// The writing thread shares only this saver's events, never the saver: once the saver is
// destroyed the thread finishes its write and tells nobody.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "content/DLCTypes.h"

namespace DLC {

class DataSaver {
 public:
  DataSaver();
  ~DataSaver();
  DataSaver(const DataSaver&) = delete;
  DataSaver& operator=(const DataSaver&) = delete;

  // Starts a new thread that runs Save(bytes, path).
  void Start(std::string bytes, std::filesystem::path path);

 private:
  struct Shared {
    std::mutex mutex;  // held while an event is raised and while the saver drops its listeners
    Alert saveComplete;
    Alert saveFailed;
  };
  // Replaces the file whole (a crash mid-write leaves the old file or none, never half of one);
  // raises saveComplete, or saveFailed on any error.
  static void Save(Shared& shared, const std::string& bytes, const std::filesystem::path& path);

  std::shared_ptr<Shared> _shared;

 public:
  Alert& saveComplete;
  Alert& saveFailed;
};

}  // namespace DLC
