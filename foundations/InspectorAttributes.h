#pragma once
// Annotations that tell the tools editing configuration assets and scene settings how to show
// a field: a drop-down of fixed texts, a choice of weapon or enemy-kind names, a titled array,
// read-only or coloured. They only carry data; nothing in the running game reads them. The
// headless engine has no inspector, so the base they derive from lives here with them.
//
//   const PopupAttribute gameModes({"Clearing", "Supplies", "Samples", "Boss", "Tutorial"});

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

class PropertyAttribute {
 public:
  virtual ~PropertyAttribute() = default;
};

// A text field chosen from fixed texts.
class PopupAttribute : public PropertyAttribute {
 public:
  explicit PopupAttribute(std::vector<std::string> values) : Values(std::move(values)) {}
  std::vector<std::string> Values;
};

// An integer field chosen from fixed texts, by index.
class IntPopupAttribute : public PropertyAttribute {
 public:
  explicit IntPopupAttribute(std::vector<std::string> values) : Values(std::move(values)) {}
  std::vector<std::string> Values;
};

// An array field whose elements are titled by `prefix` and the element member named `varname`.
class NamedArrayAttribute : public PropertyAttribute {
 public:
  NamedArrayAttribute(std::string elementPrefix, std::string elementTitleVar)
      : prefix(std::move(elementPrefix)), varname(std::move(elementTitleVar)) {}
  std::string prefix;
  std::string varname;
};

// A text field, or list of texts, holding names of weapon definition assets.
class WeaponSettingsAttribute : public PropertyAttribute {};

// A text field, or array of texts, holding enemy-kind names.
class ZombieTypeAttribute : public PropertyAttribute {};

// Shown but not editable.
class ShowOnlyAttribute : public PropertyAttribute {};

enum class ColorType : int {
  black = 0,
  blue = 1,
  clear = 2,
  cyan = 3,
  green = 4,
  grey = 5,
  magenta = 6,
  red = 7,
  white = 8,
  yellow = 9,
};

// The member named `varname` is drawn in `color`.
class ColoredFieldAttribute : public PropertyAttribute {
 public:
  ColoredFieldAttribute(std::string elementName, ColorType elementColor)
      : varname(std::move(elementName)), color(GetColor(elementColor)) {}

  // The standard colour of that name (clear is transparent black); black for any other value.
  static engine::Color GetColor(ColorType colorType);

  std::string varname;
  engine::Color color;
};
