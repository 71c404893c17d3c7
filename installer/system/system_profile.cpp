#include "system/system_profile.h"

#include "system/process_runner.h"

#include <chrono>

namespace installer::system {

using namespace std::chrono_literals;

QCoro::Task<InstallProfile> systemdProfileOfThisSystem()
{
    const QString fromEnvironment = qEnvironmentVariable("CUPS_SERVERBIN");
    QString answer;
    if (fromEnvironment.isEmpty()) {
        ProcessRequest ask;
        ask.program = QStringLiteral("cups-config");
        ask.arguments = QStringList{QStringLiteral("--serverbin")};
        ask.timeLimit = 10s;
        auto asking = runProcess(std::move(ask));
        const ProcessResult asked = co_await std::move(asking);
        if (asked.succeeded())
            answer = QString::fromLocal8Bit(asked.standardOutput);
    }
    co_return systemdProfile(cupsServerBin(fromEnvironment, answer));
}

} // namespace installer::system