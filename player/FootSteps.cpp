#include "player/FootSteps.h"

void FootSteps::SetSurfaceTag(const std::string& tag) { _surfaceTag = tag; }
void FootSteps::PlayFootstepSounds(engine::AudioSource* /*source*/) {}
void FootSteps::ResetFootstepSounds(engine::AudioSource* /*source*/) {}
const FootSteps::Footsteps* FootSteps::CurrentFootsteps() const { return nullptr; }
FootSteps::Footsteps* FootSteps::Current() { return nullptr; }
