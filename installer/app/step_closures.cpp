/*
 * Starts wizard actions as detached tasks.
 */
#include "step_closures.h"

#include <utility>

namespace {

// Taken by value so that the coroutine frame keeps the closure alive while the action is
// suspended.
QCoro::Task<> run(StepAction action) { co_await action(); }

} // namespace

void startTask(StepAction action) { run(std::move(action)); }
