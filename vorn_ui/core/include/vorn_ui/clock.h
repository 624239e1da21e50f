#pragma once
// Time as the framework sees it. Animations and timers take the instant as an argument so tests can
// drive them with a fake clock instead of sleeping.
#include <chrono>
#include <functional>

namespace vorn_ui {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Seconds = std::chrono::duration<double>;

// A source of "now". The window uses the steady clock; tests substitute their own.
using NowFn = std::function<Instant()>;

inline double seconds_between(Instant from, Instant to) { return Seconds(to - from).count(); }

}  // namespace vorn_ui
