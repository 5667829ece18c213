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

  // None, with the reason in `error`, when the file is missing or not a valid title.
  static std::optional<BackendTitle> Load(const std::filesystem::path& file, std::string* error);
};

}  // namespace tools
