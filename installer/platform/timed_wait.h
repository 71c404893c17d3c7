#pragma once
// The installer's timed pauses (the detection page's interval between probes, the printer's
// settle time after a settings write, the pauses between verification attempts, the short
// pause on a finished step). All of them go through one waiter: real runs sleep on the event
// loop, tests put in a waiter of their own that records the durations asked for or shortens
// them.

#include "platform/task_handle.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace installer::platform {

using Waiter = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// Suspends the calling task for `duration` through the process's waiter; the main thread stays
// free. The real waiter uses a precise timer, so a pause never ends early.
QCoro::Task<> timedWait(std::chrono::milliseconds duration);

// The same pause on behalf of `task`: a cancel of it, before or during the pause, ends the real
// pause early; that is not an error, so nothing is thrown. A test's waiter ends its pauses
// itself. The caller keeps `task` alive until the pause has returned.
QCoro::Task<> timedWait(std::chrono::milliseconds duration, const TaskHandle& task);

// Puts `waiter` in place of the current one for the whole process and returns the one it
// replaced; an empty waiter brings back the real one. Main thread only.
Waiter replaceWaiter(Waiter waiter);

// Multiplies every real pause by `factor` (0 to 1) from now on, for runs of the whole program
// that need not wait in real time, and returns the factor it replaced. Main thread only.
double replaceWaitScale(double factor);

// The name of the environment variable that shortens the program's pauses: a factor from 0 to
// 1, set by the tests that drive the whole program. Unset, the pauses are real.
inline constexpr char waitScaleVariable[] = "TAVRIN_INSTALLER_WAIT_SCALE";
// Scales the real pauses when the variable is set to a valid factor (at start-up, on the main
// thread); a malformed value is reported on standard error and the pauses stay real.
void applyWaitScaleFromEnvironment();

} // namespace installer::platform