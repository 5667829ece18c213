#pragma once
// Puts together what a linked unit needs on one peer. The unit calls exactly one of these,
// once, when its skin index is known: a host gets InstallLocal, a dedicated server
// InstallServer, a client InstallClient.

#include "platform/core/Object.h"

class LinkUnit;

class UnitInstaller : public engine::Object {
 public:
  using Object::Object;

  virtual void InstallLocal(LinkUnit& unit) = 0;
  virtual void InstallServer(LinkUnit& unit) = 0;
  virtual void InstallClient(LinkUnit& unit) = 0;
};
