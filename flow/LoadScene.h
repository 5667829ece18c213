#pragma once
// The scene loader. This first cut carries the current match selection, kept across scene
// loads; the layers below the flow read the same values through MatchSelection.

#include "seams/MatchSelection.h"

class LoadScene : public MatchSelection {
 public:
  LoadScene() = delete;
};
