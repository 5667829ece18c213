/*
 * Exercises single UI controls through their setters and reads back what they kept. Tables of
 * cases run against one control, so each row starts from the state the row before left. Listeners
 * log the change events, which lets the tests check when a control reports as well as what it
 * holds. The last test lays out a grid and compares the cells' corners with positions worked out
 * by hand.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/Sprite.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Image;
using engine::InputField;
using engine::Slider;
using engine::Toggle;
using engine::ToggleGroup;

TEST_F(UiTest, SliderValueIsClampedRoundedAndReportedOnlyOnChange) {
  Slider* slider = GameObject::Create("slider")->AddComponent<Slider>();
  std::vector<float> heard;
  // The listener is in place before the range is set, so `heard` would also show a report caused
  // by the new limits.
  slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });
  slider->SetMinValue(-2.f);
  slider->SetMaxValue(8.f);

  struct Case {
    bool whole;
    float set, expected, normalized;
  };
  // The range is 10 wide and starts at -2, so 3.5 gives (3.5 + 2) / 10 = 0.55. Whole numbers round
  // before the fraction is taken: 3.4 becomes 3, which gives 0.5. Neighbouring rows end on
  // different values, so each row must report once.
  const Case cases[] = {
      {false, 3.5f, 3.5f, 0.55f}, {false, 20.f, 8.f, 1.f}, {false, -9.f, -2.f, 0.f},      {true, 3.4f, 3.f, 0.5f},
      {true, 3.6f, 4.f, 0.6f},    {true, 1e9f, 8.f, 1.f},  {false, -INFINITY, -2.f, 0.f},
  };
  for (const Case& c : cases) {
    slider->SetWholeNumbers(c.whole);
    slider->SetValue(c.set);
    EXPECT_FLOAT_EQ(slider->value(), c.expected) << c.set;
    EXPECT_FLOAT_EQ(slider->normalizedValue(), c.normalized) << c.set;
  }
  EXPECT_EQ(heard, (std::vector<float>{3.5f, 8.f, -2.f, 3.f, 4.f, 8.f, -2.f}));

  heard.clear();
  // The slider is already at -2 after the last row, so this sets no new value and must stay
  // silent.
  slider->SetValue(-2.f);
  slider->SetValueWithoutNotify(5.f);
  slider->SetValue(std::nanf(""));
  EXPECT_TRUE(heard.empty());
  EXPECT_FLOAT_EQ(slider->value(), 5.f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "NaN value is refused"));

  // The value of 5 no longer fits, and this correction is reported like any other change.
  slider->SetMaxValue(4.f);
  EXPECT_FLOAT_EQ(slider->value(), 4.f) << "a narrower range clamps the value again";
  EXPECT_EQ(heard, (std::vector<float>{4.f}));
  slider->SetMinValue(4.f);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.f) << "an empty range has no fraction to divide by";
}

TEST_F(UiTest, FillAmountStaysBetweenZeroAndOne) {
  Image* image = GameObject::Create("bar")->AddComponent<Image>();
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {1.5f, 1.f}, {-0.1f, 0.f}, {INFINITY, 1.f}, {1.f, 1.f}};
  for (auto [set, expected] : cases) {
    image->SetFillAmount(set);
    EXPECT_FLOAT_EQ(image->fillAmount(), expected) << set;
  }
  image->SetFillAmount(std::nanf(""));
  // The last row left 1, and a refused NaN must leave it there.
  EXPECT_FLOAT_EQ(image->fillAmount(), 1.f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "NaN fill amount"));
}

TEST_F(UiTest, ToggleGroupKeepsExactlyOneOnUnlessSwitchingOffIsAllowed) {
  auto* group = GameObject::Create("group")->AddComponent<ToggleGroup>();
  std::vector<std::string> heard;
  std::vector<Toggle*> toggles;
  for (const char* name : {"a", "b", "c"}) {
    auto* toggle = GameObject::Create(name)->AddComponent<Toggle>();
    // Puts the toggle into a known state before it has a listener or a group, so the setup logs
    // nothing.
    toggle->SetIsOnWithoutNotify(false);
    toggle->onValueChanged.AddListener(
        [&heard, name](bool on) { heard.push_back(std::string(name) + (on ? "+" : "-")); });
    toggle->SetGroup(group);
    toggles.push_back(toggle);
  }
  toggles[0]->SetIsOn(true);
  toggles[1]->SetIsOn(true);
  // The toggle that loses its place reports before the new one does: a- comes before b+.
  EXPECT_EQ(heard, (std::vector<std::string>{"a+", "a-", "b+"}));
  toggles[1]->SetIsOn(false);
  EXPECT_TRUE(toggles[1]->isOn()) << "the last one on stays on";

  group->SetAllowSwitchOff(true);
  toggles[1]->SetIsOn(false);
  EXPECT_FALSE(group->AnyTogglesOn());

  // A click flips a toggle that takes input.
  toggles[2]->SetInteractable(false);
  // The handler is called directly, without an event system, so the toggle itself has to check
  // whether it is interactable.
  engine::PointerEventData click;
  toggles[2]->OnPointerClick(click);
  EXPECT_FALSE(toggles[2]->isOn());
  toggles[2]->SetInteractable(true);
  toggles[2]->OnPointerClick(click);
  toggles[2]->OnPointerClick(click);
  // A single b- shows that the refused switch-off earlier sent no event, and the click on the
  // disabled toggle left no trace either.
  EXPECT_EQ(heard, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
}

TEST_F(UiTest, InputFieldHoldsItsTextToTheLimitAndTheContentType) {
  InputField* field = GameObject::Create("field")->AddComponent<InputField>();
  struct Case {
    InputField::ContentType type;
    int limit;
    const char* set;
    const char* kept;
  };
  // A limit of 0 means no limit. Otherwise it counts characters that survive the filter: "12a345"
  // with 4 keeps "1234", whereas cutting first would leave "123". Signs, dots and @ depend on what
  // came before, so a second minus, dot or @ is dropped.
  const Case cases[] = {
      {InputField::ContentType::Standard, 0, "Игрок <b>1</b>", "Игрок <b>1</b>"},
      {InputField::ContentType::Standard, 5, "Игрок один", "Игрок"},  // characters, not bytes
      {InputField::ContentType::IntegerNumber, 0, "-12-3a4", "-1234"},
      {InputField::ContentType::DecimalNumber, 0, "3.1.4x", "3.14"},
      {InputField::ContentType::Alphanumeric, 0, "ab_c 9!", "abc9"},
      {InputField::ContentType::Pin, 4, "12a345", "1234"},
      {InputField::ContentType::Name, 0, "O'Neil 2nd", "O'Neil nd"},
      {InputField::ContentType::EmailAddress, 0, "a b@c@d.e", "ab@cd.e"},
  };
  for (const Case& c : cases) {
    field->SetContentType(c.type);
    field->SetCharacterLimit(c.limit);
    field->SetText(c.set);
    EXPECT_EQ(field->text(), c.kept) << c.set;
  }

  field->SetContentType(InputField::ContentType::Standard);
  field->SetCharacterLimit(3);
  field->SetText("");
  std::vector<std::string> changes, ends;
  field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
  field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
  field->Type("ignored while not focused");
  field->ActivateInputField();
  field->Type("ёж");
  // Two of the three places are taken, so one character fits and the rest is cut. The call still
  // sends a single change.
  field->Type("ик!");
  // Removes a whole character, which is two bytes here, and not just the last byte.
  field->Backspace();
  field->DeactivateInputField();
  EXPECT_EQ(changes, (std::vector<std::string>{"ёж", "ёжи", "ёж"}));
  EXPECT_EQ(ends, (std::vector<std::string>{"ёж"}));
}

TEST_F(UiTest, AtlasImageShowsTheSpriteOfItsName) {
  engine::SpriteAtlas atlas("Icons");
  atlas.Add(std::make_shared<engine::Sprite>("icon-timer@2x", "Icons.png", engine::Rect{0.f, 0.f, 32.f, 32.f}));
  auto* icon = GameObject::Create("icon")->AddComponent<engine::AtlasImage>();
  // The name is set before there is an atlas; the icon keeps it and finds the sprite once the
  // atlas arrives.
  icon->SetSpriteName("icon-timer@2x");
  EXPECT_EQ(icon->sprite(), nullptr) << "no atlas, no sprite";

  icon->SetSpriteAtlas(&atlas);
  EXPECT_EQ(icon->sprite(), atlas.GetSprite("icon-timer@2x").get());
  icon->SetSpriteName("icon-gruz@2x");
  EXPECT_EQ(icon->sprite(), nullptr);
  // The missing name is kept although no sprite belongs to it.
  EXPECT_EQ(icon->spriteName(), "icon-gruz@2x");
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no sprite \"icon-gruz@2x\" in its atlas"));
  icon->SetSpriteName("icon-timer@2x");
  EXPECT_NE(icon->sprite(), nullptr);
  // The atlas is a local passed by address, so the icon lets go of it before it goes out of scope.
  icon->SetSpriteAtlas(nullptr);
}

TEST_F(UiTest, TextKeepsRichTextAsWritten) {
  auto* text = GameObject::Create("label")->AddComponent<engine::Text>();
  text->text = "<color=#ff0000>12</color> / <b>30</b>";
  text->SetFontSize(0);
  EXPECT_EQ(text->text, "<color=#ff0000>12</color> / <b>30</b>");
  // A size of 0 is raised to 1.
  EXPECT_EQ(text->fontSize(), 1);
  EXPECT_NE(text->GetComponent<RectTransform>(), nullptr) << "a graphic brings its rect";
}

TEST_F(UiTest, GridPlacesActiveChildrenCellByCell) {
  engine::Canvas* canvas = MakeCanvas();
  RectTransform* grid =
      Element<engine::GridLayoutGroup>("grid", canvas->transform(), {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {330.f, 400.f});
  auto* layout = grid->GetComponent<engine::GridLayoutGroup>();
  // Three columns take 3 * 100 + 2 * 10 = 320, which fits into the 325 left of the padding. The
  // first row's lower edge is at 400 - 10 - 50 = 340, and each further row is 50 + 5 lower, so the
  // second is at 285.
  layout->SetCellSize({100.f, 50.f});
  layout->SetSpacing({10.f, 5.f});
  layout->SetPadding({.left = 5.f, .top = 10.f});
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) {
    cells.push_back(
        Element("cell" + std::to_string(i), grid->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}, {1.f, 1.f}));
  }
  // An inactive child takes no cell, so cells[2] moves into the second column.
  cells[1]->gameObject()->SetActive(false);
  Step();  // the layout follows the children at the end of the frame

  // 330 wide with 5 of padding fits three columns of 100 + 10.
  EXPECT_EQ(layout->columns(), 3);
  EXPECT_EQ(layout->rows(), 2);
  // Corner 0 is the lower left one.
  auto bottomLeft = [](RectTransform* cell) { return Vector2(cell->GetWorldCorners()[0]); };
  EXPECT_EQ(bottomLeft(cells[0]), Vector2(5.f, 340.f));
  EXPECT_EQ(bottomLeft(cells[2]), Vector2(115.f, 340.f));
  EXPECT_EQ(bottomLeft(cells[3]), Vector2(225.f, 340.f));
  EXPECT_EQ(bottomLeft(cells[4]), Vector2(5.f, 285.f));
  EXPECT_EQ(cells[4]->sizeDelta(), Vector2(100.f, 50.f));

  layout->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
  // No Step follows, so the corners read below must already reflect the new settings.
  layout->SetConstraintCount(1);
  layout->SetStartCorner(engine::GridLayoutGroup::Corner::LowerLeft);
  // One column of four, filled from the bottom up.
  EXPECT_EQ(bottomLeft(cells[0]), Vector2(5.f, 340.f - 3 * 55.f));
  // The block of cells stays at the top of the grid and just its filling order turns round: the
  // last cell gets the upper row at 340 and the first the lowest at 175.
  EXPECT_EQ(bottomLeft(cells[4]), Vector2(5.f, 340.f));
}

}  // namespace
}  // namespace uitest
