/*
 * Lists windows from waking to destruction and passes Escape to the newest one's back action.
 */
#include "seams/AbstractDialog.h"

#include <algorithm>

#include "platform/input/Input.h"
#include "seams/TutorialManager.h"

bool AbstractDialog::TutorialGateOpen() {
  Tutorial::TutorialManager* tutorial = Tutorial::TutorialManager::Instance();
  return tutorial == nullptr || tutorial->IsTutorialCompleted();
}

void AbstractDialog::Awake() {
  // A window ignored when it wakes is never listed, so Update leaves its back action alone on
  // Escape.
  if (ignored || std::find(_all.begin(), _all.end(), this) != _all.end()) return;
  _all.push_back(this);
}

void AbstractDialog::Update() {
  // One press closes one window: the top one.
  if (Top() != this || !OnBackClick) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape) && TutorialGateOpen()) OnBackClick();
}

void AbstractDialog::OnDestroy() { std::erase(_all, this); }
