#pragma once
// A stand-in for the CUPS options tool, for tests: a shell script that appends its arguments
// to a log (one line per run, each argument followed by "|") and then runs what the test gives
// it. While it exists the installer runs it in place of lpoptions.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

class StandInLpoptions {
public:
    explicit StandInLpoptions(const QString& body = {});
    ~StandInLpoptions();
    StandInLpoptions(const StandInLpoptions&) = delete;
    StandInLpoptions& operator=(const StandInLpoptions&) = delete;

    // Every run so far, in the order they were logged.
    QStringList runs() const;

private:
    QTemporaryDir folder_;
};

} // namespace testing_support
