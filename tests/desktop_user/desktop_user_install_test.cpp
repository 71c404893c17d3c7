// The installation as a desktop user runs it: the installer installed (cmake --install) into a
// folder of root's own, its privileged step run as user nobody under each umask, through the
// real pkexec with a private polkitd answering for the password, against a private scheduler.
// In the test's own mount namespace the CUPS clients' configuration (/etc/cups/client.conf),
// /run/cups (root's local certificate), cups-config and systemctl are the private scheduler's,
// since pkexec hands the helper a clean environment.

#include "cups/private_cupsd.h"
#include "desktop_user/private_mounts.h"
#include "desktop_user/private_polkit.h"
#include "system/install_script.h"
#include "system/queue_name.h"
#include "tools/child_process.h"
#include "tools/test_files.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tests::desktop_user {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr uid_t nobody = 65534;
const std::string actionId = "com.tavrin.portable-printer.install";
const std::string usbUri = "usb://Tavrin/T220v?serial=TAV0000001";

std::string output(const tools::ProcessResult& result) { return std::string(result.out.begin(), result.out.end()); }

// The tool's last line: its outcome, after the installer's diagnostics.
std::string outcomeLine(const tools::ProcessResult& result)
{
    std::string text = output(result);
    if (!text.empty())
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// A folder of nobody's own, mode 0700.
fs::path nobodysFolder(const fs::path& path)
{
    fs::create_directories(path);
    ::chown(path.c_str(), nobody, nobody);
    ::chmod(path.c_str(), 0700);
    return path;
}

// Everything the suite shares: the scheduler, the installed program and polkit.
struct Desktop {
    Desktop()
    {
        char pattern[] = "/tmp/tdesktop-XXXXXX";
        root = ::mkdtemp(pattern);
        ::chmod(root.c_str(), 0755);
        // Installed as root under a umask that would leave folders writable by the group.
        const auto installed = tools::runProcess({"/bin/sh", "-c",
                                                  "umask 002; exec '" TAVRIN_CMAKE "' --install '" TAVRIN_BUILD_DIR
                                                  "' --component installer --prefix '" +
                                                      (root / "prefix").string() + "'"});
        if (installed.exitStatus != 0)
            throw std::runtime_error("cmake --install failed: " + installed.err);
        program = root / "prefix" / "lib" / "tavrin-portable-printer-installer";
        // Where CUPS's tools look by default is the private scheduler, over TCP (root's lpadmin
        // proves itself there with the scheduler's local certificate, under /run/cups): a client
        // configuration of the test's own, and a /run of its own (with a folder for polkit's
        // system bus) whose cups folder is the scheduler's.
        const fs::path clientConfiguration = root / "cups-client";
        fs::create_directory(clientConfiguration);
        ::chmod(clientConfiguration.c_str(), 0755);
        tools::writeFileText(clientConfiguration / "client.conf",
                             "ServerName 127.0.0.1:" + std::to_string(cupsd.port()) + "\n", 0644);
        bindMount(clientConfiguration, "/etc/cups");
        mountTmpfs("/run", 1024 * 1024);
        fs::create_directory("/run/dbus");
        ::chmod("/run/dbus", 0755);
        fs::create_directory_symlink(cupsd.root() / "run", "/run/cups");
        tools::writeFileText(root / "cups-config", "#!/bin/sh\necho '" + (cupsd.root() / "bin").string() + "'\n", 0755);
        bindMount(root / "cups-config", "/usr/bin/cups-config");
        bindMount(cupsd.writeSystemctlStandIn() / "systemctl", "/usr/bin/systemctl");
        polkit = std::make_unique<PrivatePolkit>(root / "prefix" / "share" / "polkit-1" / "actions" /
                                                     "com.tavrin.portable-printer.install.policy",
                                                 actionId, PrivatePolkit::Answer::allow);
    }

    ~Desktop()
    {
        polkit.reset();
        for (const char* mounted : {"/usr/bin/systemctl", "/usr/bin/cups-config", "/run", "/etc/cups"})
            unmount(mounted);
        fs::remove_all(root);
    }

    cups::PrivateCupsd cupsd;
    fs::path root;
    fs::path program;
    std::unique_ptr<PrivatePolkit> polkit;
};

Desktop* desktop = nullptr;
std::string desktopProblem;

class DesktopUser : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0)
            return;
        try {
            desktop = new Desktop;
        } catch (const std::exception& problem) {
            desktopProblem = problem.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: a private scheduler, polkitd and mounts of the test's own";
        ASSERT_NE(desktop, nullptr) << desktopProblem;
        desktop->polkit->answer(PrivatePolkit::Answer::allow);
        fs::remove(installedFilter());
        home_ = nobodysFolder(desktop->root / "home" / ::testing::UnitTest::GetInstance()->current_test_info()->name());
        temporary_ = nobodysFolder(home_ / "tmp");
    }

    static fs::path installedFilter() { return desktop->cupsd.filterFolder() / "tavrin-portable-printer-filter"; }

    // `command` as nobody under `umask`, with a desktop session's plain environment.
    tools::ProcessResult asNobody(const std::vector<std::string>& command, const std::string& umask = "022") const
    {
        std::vector<std::string> argv{"/usr/bin/setpriv",
                                      "--reuid=65534",
                                      "--regid=65534",
                                      "--clear-groups",
                                      "--",
                                      "/usr/bin/env",
                                      "-i",
                                      "PATH=/usr/bin:/bin",
                                      "LANG=C.UTF-8",
                                      "HOME=" + home_.string(),
                                      "TMPDIR=" + temporary_.string(),
                                      "/bin/sh",
                                      "-c",
                                      "umask " + umask + "; exec \"$@\"",
                                      "sh"};
        argv.insert(argv.end(), command.begin(), command.end());
        return tools::ChildProcess(argv).finish(60s);
    }

    tools::ProcessResult install(const std::string& printerName, const std::string& umask = "022") const
    {
        return asNobody({TAVRIN_DESKTOP_INSTALL, desktop->program.string(), printerName, usbUri, "USB Connection"},
                        umask);
    }

    static std::string queues() { return output(desktop->cupsd.runTool({"lpstat", "-v"})); }

    // The scheduler's restarts that systemctl was asked for.
    static std::size_t restarts()
    {
        const std::string log = tools::readFileText(desktop->cupsd.systemctlLogPath());
        std::size_t starts = 0;
        for (std::size_t at = 0; (at = log.find("start cups\n", at)) != std::string::npos; ++at)
            ++starts;
        return starts;
    }

    fs::path home_;
    fs::path temporary_;
};

} // namespace

TEST_F(DesktopUser, InstallsAsRootForTheAskingUserUnderAnyUmask)
{
    const std::size_t restartsBefore = restarts();
    for (const std::string umask : {"000", "002", "007", "022", "027", "077"}) {
        SCOPED_TRACE("umask " + umask);
        fs::remove(installedFilter());
        const std::string name = "Shop Labels " + umask;
        const std::string queue = "Shop_Labels_" + umask;
        const auto result = install(name, umask);
        EXPECT_EQ(result.exitStatus, 0) << output(result) << result.err;
        EXPECT_EQ(outcomeLine(result), "installed: device for " + queue + ": " + usbUri);
        EXPECT_NE(queues().find("device for " + queue + ": " + usbUri + "\n"), std::string::npos) << queues();
        // The helper copied the filter as root from the installed bundle.
        struct stat entry {};
        ASSERT_EQ(::stat(installedFilter().c_str(), &entry), 0);
        EXPECT_EQ(entry.st_uid, 0u);
        EXPECT_EQ(entry.st_mode & 07777, 0755u);
        EXPECT_EQ(tools::readFileText(installedFilter()),
                  tools::readFileText(desktop->program / "Resources" / "tavrin-portable-printer-filter"));
        EXPECT_TRUE(fs::is_empty(temporary_)) << "the script's folder is left";
    }
    // Each run restarted the scheduler through systemctl, as root.
    EXPECT_EQ(restarts(), restartsBefore + 6);
}

TEST_F(DesktopUser, ThePasswordApprovesNoScriptButTheGenuineOne)
{
    const installer::system::InstallValues values{"Shop_Labels", "Shop Labels", QString::fromStdString(usbUri),
                                                  "USB Connection"};
    const QString resources = QString::fromStdString((desktop->program / "Resources").string());
    const std::string genuine =
        installer::system::installScriptFor(
            installer::system::systemdProfile(QString::fromStdString((desktop->cupsd.root() / "bin").string())),
            {resources + "/tavrin-portable-printer.ppd", resources + "/tavrin-portable-printer-filter"}, values)
            .toStdString();
    const fs::path canary = desktop->root / "CANARY";
    std::string changed = genuine;
    changed[changed.find("/usr/sbin/lpadmin -d")] = '#'; // one byte
    const fs::path requests = nobodysFolder(home_ / "requests");
    const struct {
        const char* name;
        std::string script;
        int status;
    } cases[] = {
        {"a script of the user's own", "touch '" + canary.string() + "'\n", 3},
        {"the genuine one changed by one byte", changed, 3},
        {"the genuine one", genuine, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = requests / "tavrin_printer_install_1.sh";
        tools::writeFileText(script, c.script, 0700);
        ::chown(script.c_str(), nobody, nobody);
        const auto result =
            asNobody({"/usr/bin/pkexec", (desktop->program / "tavrin-printer-install-helper").string(), "--time-limit",
                      "60", "--queue", "Shop_Labels", "--description", "Shop Labels", "--device-uri", usbUri,
                      "--location", "USB Connection", "--script", script.string()});
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_FALSE(fs::exists(canary));
        EXPECT_EQ(fs::exists(installedFilter()), c.status == 0);
        EXPECT_EQ(queues().find("Shop_Labels:") != std::string::npos, c.status == 0) << queues();
    }
}

TEST_F(DesktopUser, ARefusedPasswordNeedsAdministratorRights)
{
    desktop->polkit->answer(PrivatePolkit::Answer::deny);
    const auto result = install("Refused Labels");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(outcomeLine(result), "failed: adminPrivilegesRequired: ");
    EXPECT_NE(output(result).find("Administrator rights not given (pkexec status 127)"), std::string::npos);
    EXPECT_EQ(queues().find("Refused_Labels"), std::string::npos);
    EXPECT_FALSE(fs::exists(installedFilter()));
    EXPECT_TRUE(fs::is_empty(temporary_));
}

} // namespace tests::desktop_user

int main(int argc, char** argv)
{
    using namespace tests::desktop_user;
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() == 0)
        enterPrivateMountNamespace();
    return RUN_ALL_TESTS();
}
