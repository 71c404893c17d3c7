// The environment that points CUPS clients (lp, lpadmin, lpstat, lpoptions, libcups, Qt's CUPS
// print plugin) at one private scheduler, in the forms its users need: a list of variables for a
// child process's environment, a command prefix for tools started through ChildProcess, or the
// variables applied to the current process before its first CUPS call.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tests::cups {

class ClientEnvironment {
public:
    ClientEnvironment() = default;
    explicit ClientEnvironment(std::map<std::string, std::string> variables);

    // A copy with one variable set or replaced (for instance HOME, for a second user).
    ClientEnvironment with(const std::string& name, const std::string& value) const;

    const std::map<std::string, std::string>& variables() const { return variables_; }
    const std::string& value(const std::string& name) const; // empty when not set

    // "NAME=value" entries, to merge into a child's environment (QProcessEnvironment, execve).
    std::vector<std::string> entries() const;

    // argv that runs `command` (its program found through PATH) with these variables over the
    // caller's environment: /usr/bin/env NAME=value ... command...
    std::vector<std::string> command(const std::vector<std::string>& command) const;

    // Sets the variables in this process. libcups reads them when it first needs the server, so
    // apply them before the process's first CUPS call.
    void applyToCurrentProcess() const;

private:
    std::map<std::string, std::string> variables_;
};

} // namespace tests::cups