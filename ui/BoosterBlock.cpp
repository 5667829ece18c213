/*
 * Builds the counter and links it to the player's data: activating the finished object wakes the
 * block, Awake subscribes UpdateView to the anti-death count, and UpdateView writes the label.
 */
#include "ui/BoosterBlock.h"

#include <utility>

#include "platform/core/Debug.h"
#include "platform/ui/WindowParts.h"
#include "seams/PlayerDataController.h"

BoosterBlock* BoosterBlock::Build(engine::GameObject& parent, std::string boosterType) {
  // Wired while asleep: the block reads its type when it wakes.
  engine::GameObject* root = windowparts::Child(parent, "BoosterBlock");
  root->SetActive(false);
  windowparts::Place(*root, engine::Vector2(0.9f, 0.8f), engine::Vector2(0.f), engine::Vector2(120.f, 60.f));
  auto* block = root->AddComponent<BoosterBlock>();
  block->boosterType = std::move(boosterType);
  block->countText = windowparts::Label(*root, "Count");
  root->SetActive(true);
  return block;
}

void BoosterBlock::Awake() {
  if (boosterType != kAntiDeath) return;
  PlayerDataController* store = PlayerDataController::Instanse();
  // There is no later attempt: a block that wakes before the store exists stays unsubscribed.
  if (store == nullptr) return;
  store->AntiDeathBooster.AddListenerAndRun(this, [this](const int& count) { UpdateView(count); });
}

void BoosterBlock::UpdateView(int count) {
  if (!countText) return;
  // Zero and anything below it take the negative colour; a count of 0 reads "x0".
  countText->SetColor(count <= 0 ? negativeColor : positiveColor);
  countText->text = engine::Format("x{0}", count);
}

void BoosterBlock::RemapReferences(const engine::ObjectRemap& map) { map.Remap(countText); }
