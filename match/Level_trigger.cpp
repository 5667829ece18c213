/*
 * Makes the copies first and then removes the old arena, which goes even when a template is empty
 * and could not be copied.
 */
#include "match/Level_trigger.h"

#include <utility>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

void Level_trigger::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag(kPlayerTag)) return;
  // Each reference is paired with its field name so that the log tells which one is empty; one
  // empty template does not stop the other.
  const std::pair<const char*, const engine::Ref<engine::GameObject>*> templates[] = {
      {"Create_enemy_arena_spawn", &Create_enemy_arena_spawn}, {"Create_enemy_arena_point", &Create_enemy_arena_point}};
  for (const auto& [field, ref] : templates) {
    if (const engine::GameObject* original = ref->get()) {
      engine::Instantiate(original);
    } else {
      engine::Debug::LogError(engine::Format("Level_trigger {0}: no {1} to copy", name(), field), this);
    }
  }
  // Gone after the first entry: later entries only add copies.
  if (engine::GameObject* old = destroy_enemy_arena.get()) engine::Destroy(old);
}
