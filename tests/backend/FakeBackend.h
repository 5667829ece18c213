#pragma once
// The backend in memory lives with the shared test fixtures; the backend's tests name it here.
#include "tests/support/backend/FakeBackend.h"
