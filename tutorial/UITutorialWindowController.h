#pragma once
// What a tutorial step asks of the tutorial window; the window lives in TutorialWindow.h.

#include "tutorial/TutorialWindow.h"
