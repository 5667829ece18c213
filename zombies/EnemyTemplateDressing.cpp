/*
 * Keeps one hook for the whole process; setting it again replaces the previous one.
 */
#include "zombies/EnemyTemplateDressing.h"

#include <utility>

namespace {

// Created on first use, however early that is.
EnemyTemplateDressing::Dress& Hook() {
  static EnemyTemplateDressing::Dress dress;
  return dress;
}

}  // namespace

void EnemyTemplateDressing::Set(Dress dress) { Hook() = std::move(dress); }

void EnemyTemplateDressing::Apply(engine::GameObject& body) {
  if (Hook()) Hook()(body);
}
