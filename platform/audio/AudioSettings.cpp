/*
 * Reads the clock of the audio world, which is made on demand.
 */
#include "platform/audio/AudioSettings.h"

#include "platform/audio/AudioWorld.h"

namespace engine {

double AudioSettings::dspTime() {
  AudioWorld* world = AudioWorld::Instance();
  return world != nullptr ? world->dspTime() : 0.0;
}

}  // namespace engine
