#pragma once
// The title's rules the backend stand-in serves: its catalogue, store, currencies, statistics,
// cloud-script revision, title data, experience table, a new player's starter kit and the
// words a display name may not contain. Read from a JSON file under assets/.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct CatalogueItem {
  std::string itemId;
  std::string itemClass;
  int durationHours = 0;  // > 0: the item expires this long after it is granted
  // A container's contents.
  std::map<std::string, int> containerCurrencies;
  std::vector<std::string> containerItems;
};

struct TitleStore {
  std::string currency;
  std::map<std::string, int> prices;  // item id -> price in `currency`
};

// The title data key of the task configuration.
inline constexpr const char* kTaskConfigKey = "PlayerTasksConfig.json";

struct BackendTitle {
  int cloudScriptRevision = 0;
  std::map<std::string, int> startingBalances;  // the currencies, with a new player's balance
  std::vector<std::string> statistics;
  std::map<std::string, CatalogueItem> catalogue;
  std::map<std::string, TitleStore> stores;
  std::map<std::string, std::string> titleData;
  std::vector<int> experienceTable;  // experience to reach the next level, from level 1
  std::vector<std::string> starterItems;
  std::vector<std::string> starterSelectedWeapons;
  std::vector<std::string> profanity;  // lower case
  // The reward of each level-up claim, by the level reached (from level 2); a level past the
  // list gets its last entry.
  std::vector<std::map<std::string, int>> levelUpRewards;
  // The currencies a client may add to itself, each with the most one call may add.
  std::map<std::string, int> clientGrantLimits;
  // The most experience one call of a client may add.
  int clientExperienceLimit = 0;
  // The factors of a finished level's coins: by the premium status's item class, and for one
  // rewarded advert.
  std::map<std::string, int> statusFactors;
  int advertFactor = 1;
  // The factor of a task reward's coins by the premium status's item class.
  std::map<std::string, int> taskStatusFactors;

  // None, with the reason in `error`, when the file is missing or not a valid title.
  static std::optional<BackendTitle> Load(const std::filesystem::path& file, std::string* error);
};

}  // namespace tools
