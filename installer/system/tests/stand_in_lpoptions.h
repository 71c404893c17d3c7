#pragma once
// A stand-in for the CUPS options tool, for tests: a shell script that appends its arguments
// to a log (one line per run, each argument followed by "|") and then runs what the test gives
// it. While it exists the installer runs it in place of lpoptions.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace installer::system {

class StandInLpoptions {
public:
    // A body that keeps what it is told, as the real tool does: "-p Q -o OPTION=VALUE" is kept
    // (in the stand-in's folder), and "-p Q -l" lists both offset options with the choice last
    // kept for each (or Offset0) marked current.
    static QString keepingOffsets();

    explicit StandInLpoptions(const QString& body = {});
    ~StandInLpoptions();
    StandInLpoptions(const StandInLpoptions&) = delete;
    StandInLpoptions& operator=(const StandInLpoptions&) = delete;

    // Every run so far, in the order they were logged.
    QStringList runs() const;
    // The "OPTION=VALUE" settings a keepingOffsets() body kept, in the order they came.
    QStringList kept() const;

private:
    QTemporaryDir folder_;
};

} // namespace installer::system