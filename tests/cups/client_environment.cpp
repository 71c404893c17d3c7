/*
 * Holds a map of variables and hands it out in the shape each way of starting a CUPS client needs.
 * entries() turns the map into NAME=value strings, command() puts those between /usr/bin/env and
 * the program's own words, and applyToCurrentProcess() writes the map into this process. with()
 * changes only a copy.
 */
#include "cups/client_environment.h"

#include <cstdlib>
#include <stdexcept>

namespace tests::cups {

ClientEnvironment::ClientEnvironment(std::map<std::string, std::string> variables) : variables_(std::move(variables)) {}

ClientEnvironment ClientEnvironment::with(const std::string& name, const std::string& value) const
{
    ClientEnvironment copy = *this;
    copy.variables_[name] = value;
    return copy;
}

const std::string& ClientEnvironment::value(const std::string& name) const
{
    // A reference is returned, so the answer for a missing name must outlive the call.
    static const std::string none;
    const auto found = variables_.find(name);
    return found == variables_.end() ? none : found->second;
}

std::vector<std::string> ClientEnvironment::entries() const
{
    std::vector<std::string> result;
    for (const auto& [name, value] : variables_) {
        result.push_back(name + "=" + value);
    }
    return result;
}

std::vector<std::string> ClientEnvironment::command(const std::vector<std::string>& command) const
{
    // env would take a first word holding "=" for one more variable, not for the program.
    if (command.empty() || command.front().find('=') != std::string::npos) {
        throw std::invalid_argument("a command must start with a program name");
    }
    std::vector<std::string> argv{"/usr/bin/env"};
    const auto variables = entries();
    // The variables must come before the program, where env still reads NAME=value words: A=1 with
    // {lp, file} gives /usr/bin/env A=1 lp file.
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

void ClientEnvironment::applyToCurrentProcess() const
{
    for (const auto& [name, value] : variables_) {
        // The 1 replaces a value the process already has. After a throw, the variables earlier in
        // name order stay set.
        if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
            throw std::runtime_error("cannot set " + name);
        }
    }
}

} // namespace tests::cups
