/*
 * Turns a spawn record's text into a type name, a player count and a sample flag, and writes such
 * fields back as text. The constructor cuts the text at its colons and reads the parts by
 * position, so a short record keeps the defaults and parts past the third are ignored.
 */
#include "match/MobInfo.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

// A part that is not a whole decimal number reads as 0.
int ReadCount(std::string_view part) {
  // std::from_chars accepts a minus sign but no plus, so "+3" must lose its sign to read as 3.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

bool IsSamplesWord(std::string_view part) {
  constexpr std::string_view kWord = "samples";
  return part.size() == kWord.size() && std::equal(part.begin(), part.end(), kWord.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

MobInfo::MobInfo(std::string_view record) {
  std::vector<std::string_view> parts = Split(record);
  Type = std::string(parts[0]);
  if (parts.size() >= 2) MinPlayers = ReadCount(parts[1]);
  MinPlayers = std::max(1, MinPlayers);
  if (parts.size() >= 3) Samples = IsSamplesWord(parts[2]);
}

std::string MobInfo::ToString() const { return Format(Type, MinPlayers, Samples); }

std::string MobInfo::Format(std::string_view typeName, int minPlayers, bool samples) {
  std::string text(typeName);
  // The empty middle part keeps the flag in third place: "wolf::samples" splits into "wolf", ""
  // and "samples", and the empty count reads as 0, then becomes 1.
  if (minPlayers < 2) return samples ? text + "::samples" : text;
  text += ":" + std::to_string(minPlayers);
  return samples ? text + ":samples" : text;
}
