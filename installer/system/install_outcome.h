#pragma once
// How a step of the installation below the views ends: with its value, or with a failure the
// page shows to the user. The kinds are the ones the installation can end with; the page turns
// them into the installer's error type.

#include <QString>

#include <utility>
#include <variant>

namespace installer::system {

struct InstallFailure {
    enum class Kind {
        usbDiscoveryFailed,        // no USB device URI of the printer
        printerAddFailed,          // the printer's address cannot be had, or the install script failed
        printerNotConnectedToWiFi, // the printer reports no connection, or no address it can be reached at
        adminPrivilegesRequired,   // the program that runs the script with administrator rights did not start
        systemError,               // the system refused a file or a process; the message is its description
    };

    Kind kind;
    QString message;

    friend bool operator==(const InstallFailure&, const InstallFailure&) = default;
};

template <typename T>
class Outcome {
public:
    Outcome() = default; // a default value (awaiting a task needs one)
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(InstallFailure failure) : state_(std::move(failure)) {}

    bool succeeded() const { return std::holds_alternative<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    const InstallFailure& failure() const { return std::get<InstallFailure>(state_); }

private:
    std::variant<T, InstallFailure> state_;
};

} // namespace installer::system