// Real pkexec, answered by a polkitd of the test's own instead of a typed password. In the
// process's private mount namespace (enterPrivateMountNamespace() first) it puts folders of
// its own over polkit's actions folder (holding the given action) and rules folder (one rule
// that answers that action: yes, or no) and over /run/dbus, starts a system bus there
// (dbus-daemon --system) and polkitd on it, and ends both by process id. Root only; a
// program then runs `pkexec ...` as any user and gets the rule's answer.
//
//   enterPrivateMountNamespace();
//   PrivatePolkit polkit(actionFile, "com.example.action", PrivatePolkit::Answer::allow);
//   ChildProcess(asUser("nobody", {"pkexec", program})).finish();   // runs program as root
//   polkit.answer(PrivatePolkit::Answer::deny);                        // pkexec now exits 127
#pragma once

#include "tools/child_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tests::desktop_user {

class PrivatePolkit {
public:
    enum class Answer { allow, deny };

    // Throws std::runtime_error when the bus or polkitd does not come up.
    PrivatePolkit(const std::filesystem::path& actionFile, std::string actionId, Answer answer);
    ~PrivatePolkit();
    PrivatePolkit(const PrivatePolkit&) = delete;
    PrivatePolkit& operator=(const PrivatePolkit&) = delete;

    // polkitd again with a rule of that answer (when it differs from the current one).
    void answer(Answer answer);

private:
    void startPolkitd();
    void stopPolkitd();
    void tearDown();

    std::filesystem::path root_;
    std::string actionId_;
    Answer answer_;
    std::unique_ptr<tools::ChildProcess> bus_;
    std::unique_ptr<tools::ChildProcess> polkitd_;
};

} // namespace tests::desktop_user