/*
 * Turns the title's JSON file into one checked BackendTitle, or into a reason why it can't be
 * used. Load reads the whole text, parses it and fills a local title section by section, where a
 * missing required key or a wrong type throws. Once the sections are in, it checks that they agree
 * with each other and that the amounts are in range. The caller gets the title only when both
 * stages pass, so a half-read one never leaves the function.
 */
#include "tools/backend/BackendTitle.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace tools {

// `error` may be null, and it is written only on failure, so its old text stays after a success.
std::optional<BackendTitle> BackendTitle::Load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "can't read the title file " + file.string();
    return std::nullopt;
  }
  // The extra parentheses keep this from being parsed as a function declaration; `{}` is the
  // end-of-stream iterator.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  try {
    nlohmann::json document = nlohmann::json::parse(text);
    BackendTitle title;
    // at() throws on an absent key, which makes the key required; value(), used further down,
    // makes a key optional but still throws when it is present with the wrong type.
    title.cloudScriptRevision = document.at("cloudScriptRevision").get<int>();
    title.startingBalances = document.at("currencies").get<std::map<std::string, int>>();
    title.statistics = document.at("statistics").get<std::vector<std::string>>();
    for (const nlohmann::json& entry : document.at("catalogue")) {
      CatalogueItem item;
      item.itemId = entry.at("itemId").get<std::string>();
      item.itemClass = entry.at("itemClass").get<std::string>();
      item.durationHours = entry.value("durationHours", 0);
      if (auto contents = entry.find("contents"); contents != entry.end()) {
        item.containerCurrencies = contents->value("currencies", std::map<std::string, int>{});
        item.containerItems = contents->value("items", std::vector<std::string>{});
      }
      // A repeated itemId replaces the earlier entry without an error.
      title.catalogue[item.itemId] = item;
    }
    for (const auto& [id, entry] : document.at("stores").items()) {
      title.stores[id] =
          TitleStore{entry.at("currency").get<std::string>(), entry.at("items").get<std::map<std::string, int>>()};
    }
    title.titleData = document.value("titleData", std::map<std::string, std::string>{});
    // The task configuration the clients load from the mirror, so both read the same ranges.
    if (auto tasks = document.find("taskConfigFile"); tasks != document.end()) {
      // A relative name is resolved against the title file's folder, not the working directory; an
      // absolute one replaces that folder.
      std::filesystem::path path = file.parent_path() / tasks->get<std::string>();
      std::ifstream taskFile(path, std::ios::binary);
      if (!taskFile) {
        if (error != nullptr) *error = "can't read the task configuration " + path.string();
        return std::nullopt;
      }
      // The text is kept as it is, without parsing. try_emplace lets an entry of the same key in
      // "titleData" win over the file, though the file must still be readable.
      title.titleData.try_emplace(kTaskConfigKey, std::string((std::istreambuf_iterator<char>(taskFile)), {}));
    }
    title.experienceTable = document.at("experienceTable").get<std::vector<int>>();
    const nlohmann::json& kit = document.at("starterKit");
    title.starterItems = kit.at("items").get<std::vector<std::string>>();
    title.starterSelectedWeapons = kit.at("selectedWeapons").get<std::vector<std::string>>();
    title.profanity = document.value("profanity", std::vector<std::string>{});
    for (std::string& word : title.profanity) {
      // Taking the byte as unsigned char matters: std::tolower is undefined for negative values
      // other than EOF.
      std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    title.levelUpRewards = document.value("levelUpRewards", std::vector<std::map<std::string, int>>{});
    title.clientGrantLimits = document.value("clientGrantLimits", std::map<std::string, int>{});
    title.clientExperienceLimit = document.value("clientExperienceLimit", 0);
    if (auto factors = document.find("rewardFactors"); factors != document.end()) {
      title.advertFactor = factors->value("advert", 1);
      title.statusFactors = factors->value("status", std::map<std::string, int>{});
    }
    // Every name the title refers to must be in it.
    std::string missing;
    // Keeps the first unknown id, while the direct assignments below overwrite what is there. One
    // problem is reported per load: an item that is both unknown and priced at -5 is reported for
    // its price.
    auto check = [&](const std::string& id, const char* where) {
      if (!title.catalogue.contains(id) && missing.empty()) missing = id + " (" + where + ") is not in the catalogue";
    };
    for (const auto& [id, store] : title.stores) {
      if (!title.startingBalances.contains(store.currency)) missing = "store " + id + " prices in an unknown currency";
      for (const auto& [item, price] : store.prices) {
        check(item, "store");
        // A price of 0 passes.
        if (price < 0) missing = item + " has a negative price";
      }
    }
    for (const auto& [id, item] : title.catalogue) {
      for (const std::string& content : item.containerItems) check(content, "container");
      for (const auto& [currency, amount] : item.containerCurrencies) {
        if (!title.startingBalances.contains(currency)) missing = id + " grants an unknown currency";
      }
    }
    for (const std::string& id : title.starterItems) check(id, "starter kit");
    for (const std::string& id : title.starterSelectedWeapons) check(id, "starter weapons");
    // The loop below accepts an empty table, so that case needs its own check.
    if (title.experienceTable.empty()) missing = "the experience table is empty";
    for (int need : title.experienceTable) {
      if (need <= 0) missing = "the experience table holds an amount below 1";
    }
    for (const auto& reward : title.levelUpRewards) {
      for (const auto& [currency, amount] : reward) {
        if (!title.startingBalances.contains(currency) || amount < 0) missing = "a level-up reward is not valid";
      }
    }
    // A limit of 0 is valid here, while the factors below start at 1, so a factor never shrinks a
    // reward.
    for (const auto& [currency, limit] : title.clientGrantLimits) {
      if (!title.startingBalances.contains(currency) || limit < 0) missing = "a client grant limit is not valid";
    }
    if (title.advertFactor < 1) missing = "the advert factor is below 1";
    // Read after the checks began but still inside the try, so a wrong type here is reported like
    // the others.
    title.taskStatusFactors = document.value("taskStatusFactors", std::map<std::string, int>{});
    for (const auto& [itemClass, factor] : title.taskStatusFactors) {
      if (factor < 1) missing = "the task factor of " + itemClass + " is below 1";
    }
    for (const auto& [itemClass, factor] : title.statusFactors) {
      if (factor < 1) missing = "the factor of " + itemClass + " is below 1";
    }
    if (!missing.empty()) {
      if (error != nullptr) *error = file.string() + ": " + missing;
      return std::nullopt;
    }
    return title;
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, absent keys and wrong types all arrive here, as the library derives them from
    // one exception class.
    if (error != nullptr) *error = file.string() + ": " + e.what();
    return std::nullopt;
  }
}

}  // namespace tools
