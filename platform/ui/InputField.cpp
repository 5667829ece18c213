/*
 * Keeps an entry field's text within its rules. Text from code or typing is filtered by Accepted()
 * and stored by Assign(), which invokes onValueChanged if asked to and if the text differs.
 * Backspace() goes straight to Assign(), since the start of an accepted text is itself acceptable.
 * Type() and Backspace() work only while focused, and losing the focus invokes onEndEdit.
 */
#include "platform/ui/InputField.h"

#include <cstring>

namespace engine {

namespace {

// Length of the UTF-8 sequence that starts with this byte; a stray byte counts as one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void InputField::SetText(std::string_view text) { Assign(Accepted(text), true); }

void InputField::SetTextWithoutNotify(std::string_view text) { Assign(Accepted(text), false); }

void InputField::SetCharacterLimit(int limit) {
  _limit = limit < 0 ? 0 : limit;
  // The present text is filtered again, so a lower limit cuts its end off at once. Raising the
  // limit later does not bring the cut characters back.
  Assign(Accepted(_text), true);
}

void InputField::SetContentType(ContentType type) {
  _contentType = type;
  Assign(Accepted(_text), true);
}

void InputField::ActivateInputField() {
  if (IsInteractable()) _focused = true;
}

void InputField::DeactivateInputField() {
  if (!_focused) return;
  // Cleared before the listeners run, so a listener that calls this again returns at the check
  // above instead of ending the edit twice.
  _focused = false;
  onEndEdit.Invoke(_text);
}

void InputField::Type(std::string_view typed) {
  if (!_focused) return;
  // Old and new text are filtered as one string, so the limit, the leading minus and the single
  // point or @ take account of what is already there.
  Assign(Accepted(_text + std::string(typed)), true);
}

void InputField::Backspace() {
  if (!_focused || _text.empty()) return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a character goes
  // whole: in the bytes 61 C3 A9, end moves from 2 to 1 and "a" remains.
  std::size_t end = _text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) --end;
  Assign(_text.substr(0, end), true);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != InputButton::Left) return;
  ActivateInputField();
}

void InputField::OnDeselect(PointerEventData* eventData) {
  Selectable::OnDeselect(eventData);
  DeactivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // If the base call has already led to OnDeselect(), the focus is gone and this does nothing, so
  // onEndEdit is not invoked twice.
  DeactivateInputField();
}

std::string InputField::Accepted(std::string_view candidate) const {
  std::string kept;
  int characters = 0;
  bool sawPoint = false;
  bool sawAt = false;
  for (std::size_t i = 0; i < candidate.size();) {
    // Cut to the bytes that remain, so a sequence broken off at the end of the text is not read
    // past it.
    std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(candidate[i])), candidate.size() - i);
    std::string_view character = candidate.substr(i, length);
    i += length;
    // Counts kept characters only: with a limit of 3, an IntegerNumber field turns "1a2b3c4" into
    // "123".
    if (_limit > 0 && characters >= _limit) break;
    char c = character[0];
    bool ascii = length == 1 && static_cast<unsigned char>(c) < 0x80;
    bool accept = true;
    switch (_contentType) {
      case ContentType::Standard:
      case ContentType::Autocorrected:
      case ContentType::Password:
        break;
      case ContentType::IntegerNumber:
        accept = ascii && (IsDigit(c) || (c == '-' && kept.empty()));
        break;
      case ContentType::DecimalNumber:
        // The minus is tested against what was kept, not against the input position: "x-5" gives
        // "-5". A second point is dropped and its digits stay, so "1.2.3" gives "1.23".
        accept = ascii && (IsDigit(c) || (c == '-' && kept.empty()) || (c == '.' && !sawPoint));
        sawPoint = sawPoint || (accept && c == '.');
        break;
      case ContentType::Alphanumeric:
        accept = ascii && (IsDigit(c) || IsAsciiLetter(c));
        break;
      case ContentType::Name:
        accept = !ascii || IsAsciiLetter(c) || c == ' ' || c == '\'';
        break;
      case ContentType::EmailAddress:
        accept = ascii && (IsDigit(c) || IsAsciiLetter(c) || std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr ||
                           (c == '@' && !sawAt));
        sawAt = sawAt || (accept && c == '@');
        break;
      case ContentType::Pin:
        accept = ascii && IsDigit(c);
        break;
    }
    // Needed for EmailAddress too: strchr also matches the terminator of its list, so a zero byte
    // would pass there.
    if (ascii && c == '\0') accept = false;
    if (!accept) continue;
    kept.append(character);
    ++characters;
  }
  return kept;
}

void InputField::Assign(std::string text, bool notify) {
  if (text == _text) return;
  _text = std::move(text);
  if (notify) onValueChanged.Invoke(_text);
}

}  // namespace engine
