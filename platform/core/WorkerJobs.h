#pragma once
// How much work the worker threads have, for a test that drives the clock around them.

namespace engine {

// Jobs queued or running on the workers of every task scheduler. A job posts its result to its
// main thread before it stops counting, so at zero every finished job's continuation runs in
// its scheduler's next Tick.
int WorkerJobsInFlight();

}  // namespace engine
