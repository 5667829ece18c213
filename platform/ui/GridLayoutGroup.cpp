/*
 * Places active children in equal cells by writing their anchors, size and position. Each setter
 * stores its value and runs SetLayout, which counts the children, gets the grid's size from
 * CellCounts, aligns the whole grid within the padded rect and then assigns cells in sibling
 * order. Nothing is cached between runs, so columns() and rows() count again on each call.
 */
#include "platform/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace engine {

void GridLayoutGroup::SetCellSize(const Vector2& size) {
  _cellSize = glm::max(size, Vector2(0.f));
  SetLayout();
}

void GridLayoutGroup::SetSpacing(const Vector2& spacing) {
  _spacing = spacing;
  SetLayout();
}

void GridLayoutGroup::SetPadding(const RectOffset& padding) {
  _padding = padding;
  SetLayout();
}

void GridLayoutGroup::SetStartCorner(Corner corner) {
  _startCorner = corner;
  SetLayout();
}

void GridLayoutGroup::SetStartAxis(Axis axis) {
  _startAxis = axis;
  SetLayout();
}

void GridLayoutGroup::SetChildAlignment(TextAnchor alignment) {
  _alignment = alignment;
  SetLayout();
}

void GridLayoutGroup::SetConstraint(Constraint constraint) {
  _constraint = constraint;
  SetLayout();
}

void GridLayoutGroup::SetConstraintCount(int count) {
  _constraintCount = std::max(1, count);
  SetLayout();
}

// Must accept the same children as the loop in SetLayout; if the two differed, indices would run
// past the computed grid or leave cells empty.
int GridLayoutGroup::ActiveChildCount() const {
  int count = 0;
  for (Transform* child : transform()->children()) {
    if (child->gameObject()->activeSelf() && child->gameObject()->GetComponent<RectTransform>() != nullptr) ++count;
  }
  return count;
}

void GridLayoutGroup::CellCounts(int count, int& columns, int& rows) const {
  columns = 1;
  rows = 1;
  if (count == 0) return;
  if (_constraint == Constraint::FixedColumnCount) {
    columns = std::min(_constraintCount, count);
    // Rounds up: 7 children with a count of 3 give 3 columns and (7 + 2) / 3 = 3 rows. Two
    // children give 2 columns and 1 row.
    rows = (count + _constraintCount - 1) / _constraintCount;
  } else if (_constraint == Constraint::FixedRowCount) {
    rows = std::min(_constraintCount, count);
    columns = (count + _constraintCount - 1) / _constraintCount;
  } else {
    auto* rect = GetComponent<RectTransform>();
    float width = rect != nullptr ? rect->rect().width : 0.f;
    float step = _cellSize.x + _spacing.x;
    // One spacing is added to the width because the last column has none after it: width 320,
    // cells of 100 and spacing 10 give 330 / 110 = 3 columns. The small extra keeps rounding error
    // from losing a column that just fits.
    float fit = step > 0.f ? std::floor((width - _padding.left - _padding.right + _spacing.x + 0.001f) / step) : 1.f;
    columns = std::clamp(static_cast<int>(std::isfinite(fit) ? std::max(fit, 1.f) : 1.f), 1, count);
    rows = (count + columns - 1) / columns;
  }
}

int GridLayoutGroup::columns() const {
  int c = 0, r = 0;
  CellCounts(ActiveChildCount(), c, r);
  return c;
}

int GridLayoutGroup::rows() const {
  int c = 0, r = 0;
  CellCounts(ActiveChildCount(), c, r);
  return r;
}

void GridLayoutGroup::SetLayout() {
  if (gameObject() == nullptr) return;
  auto* self = GetComponent<RectTransform>();
  int count = ActiveChildCount();
  if (self == nullptr || count == 0) return;
  int columns = 0, rows = 0;
  CellCounts(count, columns, rows);
  // Children fill the main axis first.
  int perLine = _startAxis == Axis::Horizontal ? columns : rows;

  Rect area = self->rect();
  Vector2 required{columns * _cellSize.x + (columns - 1) * _spacing.x, rows * _cellSize.y + (rows - 1) * _spacing.y};
  // Negative when the grid is larger than the padded area; a non-zero alignment fraction then
  // moves the start back past the padding.
  Vector2 free{area.width - _padding.left - _padding.right - required.x,
               area.height - _padding.top - _padding.bottom - required.y};
  Vector2 fraction = AnchorFraction(_alignment);
  Vector2 start{_padding.left + free.x * fraction.x, _padding.top + free.y * fraction.y};  // from the top-left

  bool fromRight = _startCorner == Corner::UpperRight || _startCorner == Corner::LowerRight;
  bool fromBottom = _startCorner == Corner::LowerLeft || _startCorner == Corner::LowerRight;
  int index = 0;
  for (Transform* child : transform()->children()) {
    if (!child->gameObject()->activeSelf()) continue;
    auto* rect = child->gameObject()->GetComponent<RectTransform>();
    if (rect == nullptr) continue;
    int column = _startAxis == Axis::Horizontal ? index % perLine : index / perLine;
    int row = _startAxis == Axis::Horizontal ? index / perLine : index % perLine;
    ++index;
    // Mirrors the index within the grid, so with 3 columns, column 0 becomes 2 and a partly filled
    // row has its gap on the left.
    if (fromRight) column = columns - 1 - column;
    if (fromBottom) row = rows - 1 - row;
    float left = start.x + column * (_cellSize.x + _spacing.x);
    float top = start.y + row * (_cellSize.y + _spacing.y);
    Vector2 pivot = rect->pivot();
    rect->SetAnchors({0.f, 1.f}, {0.f, 1.f});
    rect->SetSizeDelta(_cellSize);
    // The anchored position places the pivot, and y points up from the top-left anchor, hence the
    // minus sign. For a 100 by 100 cell at left 110 and top 0 with a centred pivot, the result is
    // (160, -50).
    rect->SetAnchoredPosition({left + pivot.x * _cellSize.x, -(top + (1.f - pivot.y) * _cellSize.y)});
  }
}

}  // namespace engine
