/*
 * Keeps the game's texts in one table by key, looks them up with optional placeholder replacement,
 * and remembers the chosen language in the player preferences. The table is first filled from a
 * built-in resource; later Rewrite calls merge more texts over it and announce the change. The
 * dialog records collect their texts through the same lookups and put header and button into
 * capitals with a small UTF-8 converter. Choosing a language saves it and raises a request, but
 * does not itself change the texts.
 */
#include "foundations/Localization.h"

#include <functional>

#include "platform/core/Debug.h"
#include "platform/core/PlayerPrefs.h"
#include "platform/core/Resources.h"
#include "platform/core/Singleton.h"
#include "platform/core/TextAsset.h"

namespace {

constexpr std::string_view kLanguagePreference = "Language";

// Walks the entries of a localisation text in order; `take(key, text)` returns false to stop.
void ForEachEntry(std::string_view csv, const std::function<bool(std::string_view, std::string_view)>& take) {
  // Drops the CR of each CRLF pair, which would otherwise end up at the end of every text; a lone
  // CR stays. The views given to `take` point into this local copy, so whatever must outlive the
  // call has to be copied.
  std::string text;
  text.reserve(csv.size());
  for (std::size_t i = 0; i < csv.size(); ++i) {
    if (csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') continue;
    text.push_back(csv[i]);
  }
  std::string_view rest = text;
  while (true) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A lone bar is too short to count, while "k|" passes and gives the key "k" an empty text.
    if (line.size() >= 2 && line.front() != '#') {
      std::size_t bar = line.find('|');
      // Exactly two parts: a text can't hold a bar.
      if (bar != std::string_view::npos && line.find('|', bar + 1) == std::string_view::npos) {
        if (!take(line.substr(0, bar), line.substr(bar + 1))) return;
      }
    }
    // Tested after the line was handled, so a last line without a newline still counts.
    if (end == std::string_view::npos) return;
    rest.remove_prefix(end + 1);
  }
}

// For the dialog "Quit" and the part "Header" the key is "DialogWindows.Quit.Header".
std::string DialogKey(std::string_view dialogName, std::string_view part) {
  return engine::Format("DialogWindows.{0}.{1}", dialogName, part);
}

// ---- upper case

char32_t UpperOf(char32_t c) {
  // Maps one code point to one, so a letter whose capital takes two, such as ß (0xDF), comes back
  // unchanged, as does anything outside the ranges below.
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c < 0x80) return c;
  // 0xF7 is the division sign, which sits among the small Latin letters and has no capital.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  // Has to come before the alternating range below, where the odd 0x131 (dotless i) would become
  // 0x130, the dotted capital.
  if (c == 0x131) return U'I';
  if (c == 0x17F) return U'S';
  // Latin Extended-A alternates capital and small letters.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 1) ? c - 1 : c;
  // In these stretches the parity is the other way round: the small letter is even, so 0x17E
  // becomes 0x17D.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
  // The final sigma shares its capital with the ordinary one; the rule on the next line would give
  // 0x3A2, which is no letter.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c == 0x3AC) return 0x386;
  // Accented Greek letters don't keep the distance of 32, so they have their own offsets: 0x3AD -
  // 37 = 0x388.
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  // The second row of small Cyrillic letters lies 80 above its capitals: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  // The gap from 0x482 to 0x489 holds signs and combining marks, not letter pairs.
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c % 2 == 1) ? c - 1 : c;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // The lead byte carries the high bits and each following byte six more: 0x416 gives 0xD0 0x96.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Length of the UTF-8 sequence at `text[i]` and its code point; 0 when it is not well formed.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // A continuation byte in lead position fits none of the patterns and gives 0; so does a sequence
  // cut off by the end of the text.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The shifted mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // `c` may be half built at this point, so callers must check the returned length before using
    // it.
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return length;
}

}  // namespace

// ---- records

MessageLocalization::MessageLocalization(std::string_view dialogName)
    : Header(Localization::ToUpper(Localization::Instanse()->Item(DialogKey(dialogName, "Header")))),
      Message(Localization::Instanse()->Item(DialogKey(dialogName, "Message"))) {}

// Placeholders are filled before the header is put into capitals: they are matched in their
// original spelling, and the inserted values become capitals too.
MessageLocalization::MessageLocalization(std::string_view dialogName, const std::vector<StrigPair>& pairs)
    : Header(Localization::ToUpper(Localization::Instanse()->Item(DialogKey(dialogName, "Header"), pairs))),
      Message(Localization::Instanse()->Item(DialogKey(dialogName, "Message"), pairs)) {}

MessageLocalization::MessageLocalization(std::string_view dialogName, std::string_view keyInText,
                                         std::string_view valueInText)
    : Header(Localization::ToUpper(
          Localization::Instanse()->Item(DialogKey(dialogName, "Header"), keyInText, valueInText))),
      Message(Localization::Instanse()->Item(DialogKey(dialogName, "Message"), keyInText, valueInText)) {}

DialogLocalization::DialogLocalization(std::string_view dialogName)
    : DialogLocalization(MessageLocalization(dialogName),
                         Localization::Instanse()->Item(DialogKey(dialogName, "Button"))) {}

DialogLocalization::DialogLocalization(std::string_view dialogName, const std::vector<StrigPair>& pairs)
    : DialogLocalization(MessageLocalization(dialogName, pairs),
                         Localization::Instanse()->Item(DialogKey(dialogName, "Button"), pairs)) {}

DialogLocalization::DialogLocalization(std::string_view dialogName, std::string_view keyInText,
                                       std::string_view valueInText)
    : DialogLocalization(MessageLocalization(dialogName, keyInText, valueInText),
                         Localization::Instanse()->Item(DialogKey(dialogName, "Button"), keyInText, valueInText)) {}

// The header arrives in capitals from MessageLocalization, so just the button text is converted
// here.
DialogLocalization::DialogLocalization(MessageLocalization texts, const std::string& buttonText)
    : Header(std::move(texts.Header)),
      Message(std::move(texts.Message)),
      ButtonText(Localization::ToUpper(buttonText)) {}

// ---- the table

Localization* Localization::Instanse() {
  engine::SingletonOptions<Localization> options;
  options.persistent = true;
  options.persistentWhenFound = true;  // a placed table serves the whole run too
  options.onAcquired = [](Localization& table) { table.LoadBuiltIn(); };
  return engine::Singleton<Localization>::Get(options);
}

void Localization::LoadBuiltIn() {
  auto* asset = engine::Resources::Load<engine::TextAsset>(DefaultLocalizationResourceFile);
  if (asset == nullptr) {
    engine::Debug::LogError(
        engine::Format("Localization resource {0} not found; texts stay empty until a language file is merged",
                       DefaultLocalizationResourceFile),
        this);
    return;
  }
  // Takes the same path as a later merge, so OnLanguageChanged is raised for the built-in texts
  // too.
  Rewrite(asset->text());
}

SystemLanguage Localization::CurrenLanguage() {
  SystemLanguage device = DeviceSystemLanguage();
  // A device whose language can't be told reads in English.
  SystemLanguage fallback = device != SystemLanguage::Unknown ? device : SystemLanguage::English;
  // With nothing stored, the fallback's name comes back and is parsed like a stored one.
  std::string stored = engine::PlayerPrefs::GetString(kLanguagePreference, SystemLanguageName(fallback));
  if (auto language = ParseSystemLanguage(stored); language && *language != SystemLanguage::Unknown) return *language;
  // A read that fails would leave every caller (the language download among them) stuck.
  engine::Debug::LogWarning(
      engine::Format("Language preference \"{0}\" is not a language; using {1}", stored, SystemLanguageName(fallback)),
      this);
  // Replaces the unusable value, so the next read finds a proper name.
  engine::PlayerPrefs::SetString(kLanguagePreference, SystemLanguageName(fallback));
  engine::PlayerPrefs::Save();
  return fallback;
}

void Localization::SetCurrenLanguage(SystemLanguage language) {
  engine::PlayerPrefs::SetString(kLanguagePreference, SystemLanguageName(language));
  engine::PlayerPrefs::Save();
  // Raised after the save, so a listener that asks for CurrenLanguage gets the new choice.
  OnChangeLanguageRequest.Invoke();
}

// Merges instead of replacing: a key missing from `csv` keeps its earlier text, and of two equal
// keys the later one wins. An empty `csv` changes nothing and raises no event.
void Localization::Rewrite(std::string_view csv) {
  if (csv.empty()) return;
  ForEachEntry(csv, [this](std::string_view key, std::string_view text) {
    _dic[std::string(key)] = std::string(text);
    return true;
  });
  OnLanguageChanged.Invoke();
}

// Null means there is no such key, which differs from an empty text. The pointer leads into the
// table, so a later Rewrite can change the text behind it.
const std::string* Localization::Find(std::string_view key) const {
  auto it = _dic.find(std::string(key));
  return it == _dic.end() ? nullptr : &it->second;
}

std::string Localization::Item(std::string_view key) const {
  if (const std::string* text = Find(key)) return *text;
  engine::Debug::LogError(engine::Format("Localization error key {0}", key), this);
  return {};
}

std::string Localization::Item(std::string_view key, const std::vector<StrigPair>& pairs) const {
  const std::string* text = Find(key);
  if (text == nullptr) {
    engine::Debug::LogError("Localization error", this);
    return {};
  }
  std::string result = *text;
  // Pairs are applied in order to the whole result, so a later placeholder is also replaced inside
  // a value inserted earlier.
  for (const StrigPair& pair : pairs) result = Replace(std::move(result), pair.Key, pair.Value);
  return result;
}

std::string Localization::Item(std::string_view key, std::string_view keyInText, std::string_view valueInText) const {
  const std::string* text = Find(key);
  if (text == nullptr) {
    engine::Debug::LogError("Localization error", this);
    return {};
  }
  return Replace(*text, keyInText, valueInText);
}

std::string Localization::Replace(std::string text, std::string_view key, std::string_view value) const {
  // An empty key would be found at every position and the loop below would never end.
  if (key.empty()) {
    engine::Debug::LogWarning("Localization placeholder without a name is ignored", this);
    return text;
  }
  // The search goes on after each inserted value, so a value holding its own placeholder is safe.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    // With "N" replaced by "NN", "N/N" becomes "NN/N", the search goes on at 2, and the result is
    // "NN/NN".
    text.replace(at, key.size(), value);
  }
  return text;
}

// Reads the built-in resource directly, so it neither creates the table nor sees merged texts. The
// walk stops at the first entry with the key.
std::optional<std::string> Localization::GetValueFromKeyInEditor(std::string_view key) {
  auto* asset = engine::Resources::Load<engine::TextAsset>(DefaultLocalizationResourceFile);
  if (asset == nullptr) return std::nullopt;
  std::optional<std::string> found;
  ForEachEntry(asset->text(), [&](std::string_view entryKey, std::string_view text) {
    if (entryKey != key) return true;
    found = std::string(text);
    return false;
  });
  return found;
}

std::string Localization::ToUpper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // Moves on by one byte, so the next well-formed sequence is still found.
      out.push_back(text[i++]);  // not UTF-8: kept as it is
      continue;
    }
    // The result can be shorter than the input: the dotless i takes two bytes and its capital one.
    AppendUtf8(out, UpperOf(c));
    i += length;
  }
  return out;
}
