#pragma once
// What a page is given to move the wizard on: an asynchronous action on the live wizard state.

#include <qcoro/qcorotask.h>

#include <functional>

namespace installer::app {

using StepAction = std::function<QCoro::Task<>()>;

// Starts a task on the main thread that awaits `action`, and returns at once. The task owns its
// copy of the action, so the page that started it may go away in the meantime; a failure that
// escapes it is logged.
void startTask(StepAction action);

} // namespace installer::app
