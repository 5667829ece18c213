#pragma once
// The observer of one person as its users see it: the change events, and the views that get
// every change.

#include "foundations/ObserverEvents.h"

class IPersonView;

class IPersonObserver {
 public:
  virtual ~IPersonObserver() = default;

  virtual ObserverEvents& Events() = 0;
  virtual void AddPersonView(IPersonView* view) = 0;
  virtual void RemovePersonView(IPersonView* view) = 0;
};
