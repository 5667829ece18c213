#pragma once
// Lays its active children out in a grid of equal cells. Each child gets the cell's size,
// top-left anchors, and the anchored position of its cell; inactive children take no cell.
// The layout is made when the group is enabled, when a setting changes, by SetLayout(), and at
// LateUpdate of every frame (children added or shown during the frame are in place before the
// frame ends); a frame with nothing changed writes the same values and allocates nothing.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/TextAnchor.h"

namespace engine {

struct RectOffset {
  float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
};

class GridLayoutGroup : public Component {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  Vector2 cellSize() const { return _cellSize; }
  void SetCellSize(const Vector2& size);
  Vector2 spacing() const { return _spacing; }
  void SetSpacing(const Vector2& spacing);
  const RectOffset& padding() const { return _padding; }
  void SetPadding(const RectOffset& padding);
  Corner startCorner() const { return _startCorner; }
  void SetStartCorner(Corner corner);
  Axis startAxis() const { return _startAxis; }
  void SetStartAxis(Axis axis);
  TextAnchor childAlignment() const { return _alignment; }
  void SetChildAlignment(TextAnchor alignment);
  Constraint constraint() const { return _constraint; }
  void SetConstraint(Constraint constraint);
  // At least 1.
  int constraintCount() const { return _constraintCount; }
  void SetConstraintCount(int count);

  // Columns and rows the active children take now.
  int columns() const;
  int rows() const;

  void SetLayout();

  void OnEnable() override { SetLayout(); }
  void LateUpdate() override { SetLayout(); }

 private:
  int ActiveChildCount() const;
  void CellCounts(int count, int& columns, int& rows) const;

  Vector2 _cellSize{100.f, 100.f};
  Vector2 _spacing{0.f};
  RectOffset _padding;
  Corner _startCorner = Corner::UpperLeft;
  Axis _startAxis = Axis::Horizontal;
  TextAnchor _alignment = TextAnchor::UpperLeft;
  Constraint _constraint = Constraint::Flexible;
  int _constraintCount = 2;
};

}  // namespace engine
