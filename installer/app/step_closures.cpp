/*
 * Moves the action into a coroutine's by-value parameter, so the callable lives as long as the
 * detached task running it.
 */
#include "app/step_closures.h"

#include "platform/detached_task.h"

#include <utility>

namespace installer::app {

namespace {

QCoro::Task<> run(StepAction action) { co_await action(); }

} // namespace

void startTask(StepAction action)
{
    auto task = run(std::move(action));
    platform::startDetached(std::move(task), QStringLiteral("The wizard's next step"));
}

} // namespace installer::app
