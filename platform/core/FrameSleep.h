#pragma once
// A behaviour whose Update only counts a timer down between two pieces of work may sit out the
// per-frame calls meanwhile. The engine then counts the timer down for it, apart from the
// component (so a frame reads none of the component's memory), with the very subtraction the
// component would make: `countdown - Time::deltaTime()`. On the first frame that subtraction
// would fall below zero, the engine writes the countdown back as it stood before that frame and
// calls Update in the component's own place in the frame's order; the component then counts
// itself, as on any frame it is awake.
//
// While asleep the countdown is the engine's: the field is written back when the component wakes
// (its time, WakeUp, disabling, destruction), so a write to it meanwhile is lost unless the
// component is woken first. A disabled component keeps the countdown it had, as one that never
// slept would.

namespace engine {

class Component;

// `countdown` is a field of `component`. Does nothing and returns false when the component is not
// on the per-frame Update list now (disabled, not started, destroyed, or without an Update).
bool SleepOnCountdown(Component& component, float& countdown);
// Ends a sleep early: the countdown is written back and Update is called from this frame on (this
// very frame when its place in the order is still to come).
void WakeUp(Component& component);
bool IsAsleep(const Component& component);

}  // namespace engine
