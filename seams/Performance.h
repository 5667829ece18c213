#pragma once
// Class-wide performance and developer switches.

class Performance {
 public:
  Performance() = delete;

  // While on, developer-only message boxes are shown.
  static inline bool DeveloperGUI = false;
};
