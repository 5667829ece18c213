#pragma once
// A one-line text entry. The text is held to the character limit (counted in characters, not
// bytes) and to the characters its content type accepts, whether it comes from typing or from
// code. A click focuses it; typing and Backspace() edit it while focused; losing the focus (or
// DeactivateInputField) ends the edit and tells onEndEdit.

#include <string>
#include <string_view>

#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler {
 public:
  enum class ContentType {
    Standard,
    Autocorrected,
    IntegerNumber,  // digits, a leading minus
    DecimalNumber,  // digits, a leading minus, one point
    Alphanumeric,   // ASCII letters and digits
    Name,           // letters, spaces, apostrophes
    EmailAddress,   // letters, digits and ! # $ % & ' * + - / = ? ^ _ ` { | } ~ . @ (one @)
    Password,
    Pin,  // digits
  };

  InputField() = default;
  // A copy is not focused.
  InputField(const InputField& other)
      : Selectable(other), _text(other._text), _limit(other._limit), _contentType(other._contentType) {}

  UIEvent<const std::string&> onValueChanged;
  UIEvent<const std::string&> onEndEdit;

  const std::string& text() const { return _text; }
  // Keeps what the limit and the content type allow; the listeners hear of a change.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  // 0: no limit.
  int characterLimit() const { return _limit; }
  void SetCharacterLimit(int limit);
  ContentType contentType() const { return _contentType; }
  void SetContentType(ContentType type);

  bool isFocused() const { return _focused; }
  void ActivateInputField();
  void DeactivateInputField();
  // Typing while focused: appends what is accepted.
  void Type(std::string_view typed);
  // Deletes the last character while focused.
  void Backspace();

  void OnPointerClick(PointerEventData& eventData) override;
  void OnDeselect(PointerEventData* eventData) override;
  void OnDisable() override;

 private:
  std::string Accepted(std::string_view candidate) const;
  void Assign(std::string text, bool notify);

  std::string _text;
  int _limit = 0;
  ContentType _contentType = ContentType::Standard;
  bool _focused = false;
};

}  // namespace engine
