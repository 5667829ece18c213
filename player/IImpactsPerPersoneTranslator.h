#pragma once
// A third-person body that hands the hits it takes to a person's damage sink (the avatar of the
// player it shows), so that a hit on the body follows the avatar's damage routing.

class IImpactsPerPersone;

class IImpactsPerPersoneTranslator {
 public:
  virtual ~IImpactsPerPersoneTranslator() = default;

  virtual void SetImpactsPerPersone(IImpactsPerPersone* sink) = 0;
};
