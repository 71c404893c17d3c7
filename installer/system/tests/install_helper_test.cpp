// The helper that pkexec runs: it runs the asking user's own script from that user's private
// folder, and nothing else. Run as root, as pkexec runs it.

#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tavrin::testing::ChildProcess;

namespace {

// Statuses expected from the helper itself. Both differ from 5, the status of the test's script,
// so a refusal cannot be mistaken for a run.
constexpr int refused = 3;
constexpr int wrongCall = 2;

// The defaults describe a layout the helper accepts; a case changes only what it is about.
struct Layout {
    mode_t folderMode = 0700;
    mode_t fileMode = 0600;
    bool throughLink = false;
};

} // namespace

TEST(InstallHelper, RunsOnlyTheAskingUsersPrivateScript)
{
    // Running as root also makes root the owner of the files below, which is why the asking user
    // "0" fits them.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root only";
    const std::string root = "0";
    const std::string nobody = "65534";
    // Status 5 means that the script ran. 0755 lets others enter the folder and 0620 lets the
    // group write to the script. In the case of another user the modes are right and only the
    // owner differs from PKEXEC_UID.
    const struct {
        const char* name;
        Layout layout;
        std::string askingUser; // PKEXEC_UID; empty: not set
        int status;
    } cases[] = {
        {"private script", {}, root, 5},
        {"run without pkexec", {}, "", 5},
        {"folder others may enter", {0755, 0600, false}, root, refused},
        {"folder of another user", {}, nobody, refused},
        {"script others may change", {0700, 0620, false}, root, refused},
        {"script through a link", {0700, 0600, true}, root, refused},
        {"user id that is no number", {}, "0x", wrongCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the six X's.
        char pattern[] = "/tmp/tavrin-helper-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const fs::path folder = pattern;
        const fs::path real = folder / "real.sh";
        // Prints a line and ends with a status of its own, so the test sees both passed on by the
        // helper.
        std::ofstream(real) << "echo ran\nexit 5\n";
        ::chmod(real.c_str(), c.layout.fileMode);
        fs::path script = real;
        // The link leads to a script that would be accepted by its own path, so the link is the
        // only ground for refusal.
        if (c.layout.throughLink) {
            script = folder / "tavrin_printer_install_1.sh";
            fs::create_symlink(real, script);
        }
        ::chmod(folder.c_str(), c.layout.folderMode);

        // env first removes a PKEXEC_UID inherited from the test's surroundings, then sets the
        // case's value if there is one.
        std::vector<std::string> command{"/usr/bin/env", "-u", "PKEXEC_UID"};
        if (!c.askingUser.empty())
            command.push_back("PKEXEC_UID=" + c.askingUser);
        command.insert(command.end(), {TAVRIN_INSTALL_HELPER, script.string()});
        const auto result = ChildProcess(command).finish();
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        // Empty output shows that a refused script did not run at all, which the status alone
        // would not.
        EXPECT_EQ(std::string(result.out.begin(), result.out.end()), c.status == 5 ? "ran\n" : "");
        fs::remove_all(folder);
    }
}

TEST(InstallHelper, WantsOneAbsolutePath)
{
    // No argument, a relative path, and one path too many.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"relative.sh"}, {"/tmp/a.sh", "/tmp/b.sh"}}) {
        // None of these paths is created here: the call is to be turned down for its arguments
        // alone, so this test needs no root.
        std::vector<std::string> command{TAVRIN_INSTALL_HELPER};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(ChildProcess(command).finish().exitStatus, wrongCall) << arguments.size();
    }
}
