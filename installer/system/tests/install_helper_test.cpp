// The helper that pkexec runs, run as root the way pkexec runs it (a clean environment with
// PKEXEC_UID) against a private scheduler: it runs the genuine install script of the values it
// is given and nothing else, from a bundle that is root's own, with no descriptor left open for
// the script's programs and within its time limit.

#include "cups/private_cupsd.h"
#include "system/install_script.h"
#include "system/install_values.h"
#include "tools/child_process.h"
#include "tools/test_files.h"

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace installer::system {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using system::InstallValues;
using tests::cups::PrivateCupsd;
using tests::tools::ChildProcess;
using tests::tools::ProcessResult;
using tests::tools::readFileText;
using tests::tools::writeFileText;

namespace {

// The helper's exit statuses as the tests tell them apart: 2 when the options or the user id are
// malformed, 3 when a well-formed call brings values, a script or a bundle it does not accept, 124
// when the script outlives its limit. Keeping 2 and 3 apart stops a parsing error from passing for
// a refusal.
constexpr int wrongCall = 2;
constexpr int refused = 3;
constexpr int timedOut = 124;
// Has to stay the same number as the text "65534" that runHelper passes by default as PKEXEC_UID;
// otherwise the script's owner and the asking user would no longer match.
constexpr uid_t nobody = 65534;

std::string utf8(const QString& text) { return text.toStdString(); }

// A folder of root's own under /tmp, removed with the object.
struct RootFolder {
    RootFolder()
    {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal. It creates the folder with mode 0700, which the chmod then opens
        // for other users to enter and read.
        char pattern[] = "/tmp/tavrin-helper-XXXXXX";
        path = ::mkdtemp(pattern);
        ::chmod(path.c_str(), 0755);
    }
    ~RootFolder() { fs::remove_all(path); }
    fs::path path;
};

class InstallHelper : public ::testing::Test {
protected:
    // A skip here also skips the test's body, so the bodies may use cupsd_ without a null check.
    // GoogleTest builds a new fixture for each test, hence each starts with a fresh bundle and a
    // scheduler without queues.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper runs as root only (and a private scheduler needs root)";
        cupsd_ = std::make_unique<PrivateCupsd>();
        // The installed program's folder: the helper and its Resources, root's own.
        program_ = bundle_.path / "program";
        // New folders take their mode from the umask, so both get 0755 explicitly. Under a umask
        // of 002 they would end up 0775, which is the very state the helper refuses in
        // InstallsOnlyFromABundleThatIsRootsOwn.
        fs::create_directories(program_ / "Resources");
        fs::permissions(program_, fs::perms(0755));
        fs::permissions(program_ / "Resources", fs::perms(0755));
        // Copies rather than links: a file created by this root process belongs to root, whoever
        // owns the build tree it came from.
        fs::copy_file(TAVRIN_INSTALL_HELPER, program_ / "tavrin-printer-install-helper");
        fs::copy_file(TAVRIN_BUNDLE_RESOURCES "/tavrin-portable-printer.ppd",
                      program_ / "Resources" / "tavrin-portable-printer.ppd");
        fs::copy_file(TAVRIN_BUNDLE_RESOURCES "/tavrin-portable-printer-filter",
                      program_ / "Resources" / "tavrin-portable-printer-filter");
        // Stand-ins first in PATH: cp notes the descriptors its programs get before it copies,
        // systemctl restarts the private scheduler, and "Restart" (a command only a changed
        // script would run) leaves the canary.
        tools_ = bundle_.path / "tools";
        fs::create_directory(tools_);
        writeFileText(tools_ / "cp",
                      "#!/bin/sh\nls /proc/self/fd | tr '\\n' ' ' > '" + (bundle_.path / "fds").string() +
                          "'\n[ -n \"$SLOW\" ] && { echo $$ > '" + (bundle_.path / "slow").string() +
                          "'; exec sleep 30; }\nexec /bin/cp \"$@\"\n",
                      0755);
        writeFileText(tools_ / "Restart", "#!/bin/sh\ntouch '" + canary().string() + "'\n", 0755);
        fs::copy_file(cupsd_->writeSystemctlStandIn() / "systemctl", tools_ / "systemctl");
        // The asking user's private folder for the script.
        requests_ = bundle_.path / "requests";
        // Made by root, then closed to others and given to the asking user. Both steps count: the
        // helper turns down a genuine script when its folder has mode 0755.
        fs::create_directory(requests_);
        ::chmod(requests_.c_str(), 0700);
        ::chown(requests_.c_str(), nobody, nobody);
    }

    fs::path canary() const { return bundle_.path / "CANARY"; }
    // Used twice, for the profile in genuineScript and as CUPS_SERVERBIN in runHelper. The two
    // must agree, or the helper would see a script with a different filter path.
    fs::path serverBin() const { return cupsd_->root() / "bin"; }
    fs::path installedFilter() const { return cupsd_->filterFolder() / "tavrin-portable-printer-filter"; }

    // The script the installer makes of `values` for this bundle and scheduler.
    std::string genuineScript(const InstallValues& values) const
    {
        // The paths come from the same program folder that runHelper starts the helper in. A
        // single differing byte gets a script refused, so a path spelled another way would make
        // the accepting tests fail.
        const QString resources = QString::fromStdString((program_ / "Resources").string());
        return utf8(system::installScriptFor(
            system::systemdProfile(QString::fromStdString(serverBin().string())),
            {resources + "/tavrin-portable-printer.ppd", resources + "/tavrin-portable-printer-filter"}, values));
    }

    // The script in the asking user's folder, owned by `owner`.
    fs::path handOver(const std::string& text, uid_t owner = nobody, mode_t mode = 0700) const
    {
        // One fixed name, so each call replaces the previous script and a test has one at a time.
        // Removing the old file first gives the new one a clean start, without the owner and mode
        // an earlier case left; removing a file that is not there is no error.
        const fs::path script = requests_ / "tavrin_printer_install_1.sh";
        fs::remove(script);
        writeFileText(script, text, mode);
        ::chown(script.c_str(), owner, owner);
        return script;
    }

    // The helper with the environment pkexec gives it, and its options.
    ProcessResult runHelper(const std::vector<std::string>& options, const std::string& askingUser = "65534",
                            const std::vector<std::string>& extraEnvironment = {}) const
    {
        // env -i drops the test run's own variables, so the helper sees just the NAME=value words
        // listed here. The first word without an equals sign, the helper's path, is what env runs,
        // which is why extra variables must come before it.
        std::vector<std::string> command{"/usr/bin/env", "-i",
                                         "PATH=" + tools_.string() + ":/usr/sbin:/usr/bin:/sbin:/bin",
                                         "CUPS_SERVERBIN=" + serverBin().string()};
        for (const auto& entry : cupsd_->clientEnvironment().entries())
            command.push_back(entry);
        // An empty askingUser leaves PKEXEC_UID unset. To set it to the empty string, a test
        // passes "PKEXEC_UID=" through extraEnvironment.
        if (!askingUser.empty())
            command.push_back("PKEXEC_UID=" + askingUser);
        command.insert(command.end(), extraEnvironment.begin(), extraEnvironment.end());
        command.push_back((program_ / "tavrin-printer-install-helper").string());
        command.insert(command.end(), options.begin(), options.end());
        return ChildProcess(command).finish(60s);
    }

    // Flags sit at even positions with their values right after them, for example "--queue" at 2
    // and its value at 3. WantsItsOptionsInOrderAndAUserIdOfDigits swaps and cuts entries by these
    // positions, so a change of order here must be carried over there.
    static std::vector<std::string> options(const InstallValues& values, const fs::path& script,
                                            const std::string& seconds = "60")
    {
        return {"--time-limit",  seconds,
                "--queue",       utf8(values.queueName),
                "--description", utf8(values.displayName),
                "--device-uri",  utf8(values.deviceUri),
                "--location",    utf8(values.location),
                "--script",      script.string()};
    }

    std::string queues() const
    {
        // lpstat -v prints one "device for NAME: URI" line per queue. The tests compare the whole
        // text, so an unexpected extra queue fails them too, and an empty string means no queue at
        // all.
        const auto listed = cupsd_->runTool({"lpstat", "-v"});
        return std::string(listed.out.begin(), listed.out.end());
    }

    // Stays null when SetUp skips. Members are destroyed in reverse order, so bundle_ deletes its
    // folder before this object goes.
    std::unique_ptr<PrivateCupsd> cupsd_;
    RootFolder bundle_;
    fs::path program_;
    fs::path tools_;
    fs::path requests_;
};

// The queue name is the display name with the apostrophe and the space turned into underscores.
// The two have to fit together: otherQueue below changes just the queue name and is refused. The
// apostrophe also puts the script's quoting to work.
const InstallValues usbValues{"Bob_s_Labels", "Bob's Labels", "usb://Tavrin/T220v?serial=TAV0000001", "USB Connection"};

} // namespace

TEST_F(InstallHelper, RunsTheGenuineScriptWithNoDescriptorBeyondTheStandardThree)
{
    // A descriptor the caller left open must not reach the script's programs.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptor 3 or higher shows that the standard three are open, so this one is truly extra.
    // It is opened without O_CLOEXEC, so it would survive an exec unless something closes it.
    ASSERT_GE(leaked, 3);
    const auto result = runHelper(options(usbValues, handOver(genuineScript(usbValues))));
    ::close(leaked);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(queues(), "device for Bob_s_Labels: usb://Tavrin/T220v?serial=TAV0000001\n");
    EXPECT_EQ(readFileText(installedFilter()), readFileText(program_ / "Resources" / "tavrin-portable-printer-filter"));
    // ls's own four: its standard three and the folder it lists.
    EXPECT_EQ(readFileText(bundle_.path / "fds"), "0 1 2 3 ");
    EXPECT_NE(std::string(result.out.begin(), result.out.end()).find("Printer installation completed successfully"),
              std::string::npos);
}

TEST_F(InstallHelper, RunsNoScriptButTheGenuineOne)
{
    const std::string genuine = genuineScript(usbValues);
    std::string changed = genuine;
    const std::size_t comment = changed.find("# Restart cups");
    ASSERT_NE(comment, std::string::npos);
    changed[comment] = ' '; // one byte: the comment becomes the command "Restart"
    // The cases are functions, called one at a time in the loop, because they share one script
    // name and one folder. Prepared all at once, they would overwrite each other, and the last
    // one's folder mode would apply to the rest.
    const struct {
        const char* name;
        std::function<fs::path()> script;
    } cases[] = {
        {"a script of the user's own", [&] { return handOver("touch '" + canary().string() + "'\n"); }},
        {"the genuine one changed by one byte", [&] { return handOver(changed); }},
        {"the genuine one and a line more", [&] { return handOver(genuine + "\ntouch '" + canary().string() + "'"); }},
        {"the genuine one cut short", [&] { return handOver(genuine.substr(0, genuine.size() - 1)); }},
        {"the genuine one through a link",
         [&] {
             const fs::path real = handOver(genuine);
             const fs::path link = requests_ / "link.sh";
             fs::create_symlink(real, link);
             return link;
         }},
        {"the genuine one, root's", [&] { return handOver(genuine, 0); }},
        {"the genuine one others may change", [&] { return handOver(genuine, nobody, 0722); }},
        {"a FIFO, which must not hang the helper",
         [&] {
             const fs::path fifo = requests_ / "fifo.sh";
             ::mkfifo(fifo.c_str(), 0600);
             ::chown(fifo.c_str(), nobody, nobody);
             return fifo;
         }},
        {"a folder others may enter",
         [&] {
             ::chmod(requests_.c_str(), 0755);
             return handOver(genuine);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(requests_.c_str(), 0700);
        // Called after the folder is back at 0700, since a case may loosen that mode itself.
        const fs::path script = c.script();
        const auto started = std::chrono::steady_clock::now();
        const auto result = runHelper(options(usbValues, script));
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
        // The bound is well under the script's own limit of 60 s, so a helper that waited would be
        // noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_EQ(result.exitStatus, refused) << result.err;
        EXPECT_NE(result.err.find("will not run the install script"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(canary()));
        // The canary shows only added commands. A shortened or linked genuine script would leave
        // no canary if it ran, but it would install the filter and create the queue, so those are
        // checked as well.
        EXPECT_FALSE(fs::exists(installedFilter()));
        EXPECT_EQ(queues(), "");
        fs::remove(requests_ / "link.sh");
        fs::remove(requests_ / "fifo.sh");
    }
}

TEST_F(InstallHelper, TakesOnlyValuesTheInstallerMakes)
{
    InstallValues otherQueue = usbValues;
    otherQueue.queueName = "Somebody_else";
    InstallValues lineBreak = usbValues;
    lineBreak.displayName = "Bob's\nLabels";
    lineBreak.queueName = "Bob_s_Labels";
    InstallValues file = usbValues;
    file.deviceUri = "file:///etc/shadow";
    InstallValues nowhere{"Labels", "Labels", "socket://0.0.0.0:9100", "WiFi Network: Shop - IP: 0.0.0.0"};
    InstallValues otherPort{"Labels", "Labels", "socket://127.0.0.7:22", "WiFi Network: Shop - IP: 127.0.0.7"};
    InstallValues otherAddress{"Labels", "Labels", "socket://127.0.0.7:9100", "WiFi Network: Shop - IP: 127.0.0.8"};
    InstallValues wifiAsUsb = usbValues;
    wifiAsUsb.location = "WiFi Network: Shop - IP: 127.0.0.7";
    for (const InstallValues& values : {otherQueue, lineBreak, file, nowhere, otherPort, otherAddress, wifiAsUsb}) {
        SCOPED_TRACE(utf8(values.deviceUri + " " + values.queueName));
        // The script is made from the same unacceptable values, so it matches its options and the
        // values themselves are the reason for the refusal.
        const auto result = runHelper(options(values, handOver(genuineScript(values))));
        EXPECT_EQ(result.exitStatus, refused) << result.err;
        EXPECT_FALSE(fs::exists(installedFilter()));
    }
    // The Wi-Fi printer's values pass.
    const InstallValues wifi{"Labels", "Labels", "socket://127.0.0.7:9100", "WiFi Network: Shop 'B' - IP: 127.0.0.7"};
    // The counterpart to the refusals: same bundle, same scheduler, acceptable values. Without it,
    // a helper that refused everything would pass this test.
    const auto result = runHelper(options(wifi, handOver(genuineScript(wifi))));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(queues(), "device for Labels: socket://127.0.0.7:9100\n");
}

TEST_F(InstallHelper, InstallsOnlyFromABundleThatIsRootsOwn)
{
    const struct {
        const char* name;
        fs::path path;
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"resources others may change", program_ / "Resources", 0, 0775},
        {"a filter of another user's", program_ / "Resources" / "tavrin-portable-printer-filter", nobody, 0755},
        {"a program folder of another user's", program_, nobody, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept so that the item can be put back right after the run, before the checks, and the
        // next case starts from a good bundle. Masking with 07777 drops the file type from
        // st_mode: 0100755 becomes 0755.
        struct stat before {};
        ::stat(c.path.c_str(), &before);
        ::chown(c.path.c_str(), c.owner, c.owner);
        ::chmod(c.path.c_str(), c.mode);
        const auto result = runHelper(options(usbValues, handOver(genuineScript(usbValues))));
        ::chown(c.path.c_str(), before.st_uid, before.st_gid);
        ::chmod(c.path.c_str(), before.st_mode & 07777);
        EXPECT_EQ(result.exitStatus, refused) << result.err;
        // The path in the message proves that the helper objected to the item changed here and not
        // to something else in the bundle.
        EXPECT_NE(result.err.find("its resources are not root's own: " + c.path.string()), std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(installedFilter()));
    }
}

TEST_F(InstallHelper, WantsItsOptionsInOrderAndAUserIdOfDigits)
{
    const fs::path script = handOver(genuineScript(usbValues));
    std::vector<std::string> swapped = options(usbValues, script);
    // Flag and value move together, so "--queue" still has its own value. Only the order is wrong.
    std::swap(swapped[2], swapped[4]);
    std::swap(swapped[3], swapped[5]);
    std::vector<std::string> relative = options(usbValues, script);
    relative.back() = "tavrin_printer_install_1.sh";
    std::vector<std::string> noScript = options(usbValues, script);
    noScript.resize(noScript.size() - 2);
    // The limits 0 and 121 are numbers the helper does not take, while other tests use 1 and 60.
    // "1e2" would be 100 to a parser that knows exponents, so it checks that digits alone count.
    const std::vector<std::vector<std::string>> calls{
        {},
        swapped,
        relative,
        options(usbValues, script, "0"),
        options(usbValues, script, "121"),
        options(usbValues, script, "1e2"),
        noScript,
    };
    for (const auto& call : calls) {
        const auto result = runHelper(call);
        EXPECT_EQ(result.exitStatus, wrongCall) << result.err;
    }
    // Spellings that a lenient parser lets through: strtoul skips leading blanks, takes a sign and
    // stops quietly at trailing text. 4294967295 is the largest 32-bit value, equal to uid_t(-1),
    // which chown reads as "leave unchanged"; 99999999999 does not fit in 32 bits. The last is a
    // digit in Unicode but not in ASCII.
    for (const char* user : {"", "0x10", " 65534", "65534 ", "-1", "+65534", "4294967295", "99999999999", "٣"}) {
        SCOPED_TRACE(user);
        // Set but empty differs from unset (run directly by root: the caller is the asking user).
        const auto result = std::string(user).empty() ? runHelper(options(usbValues, script), "", {"PKEXEC_UID="})
                                                      : runHelper(options(usbValues, script), user);
        EXPECT_EQ(result.exitStatus, wrongCall) << result.err;
    }
    // The script handed over is genuine, so any call accepted by mistake would have installed the
    // filter.
    EXPECT_FALSE(fs::exists(installedFilter()));
}

TEST_F(InstallHelper, StopsAScriptPastItsTimeLimitWithWhatItStarted)
{
    const auto started = std::chrono::steady_clock::now();
    const auto result = runHelper(options(usbValues, handOver(genuineScript(usbValues)), "1"), "65534", {"SLOW=1"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(result.exitStatus, timedOut) << result.err;
    EXPECT_NE(result.err.find("did not end within 1 s"), std::string::npos) << result.err;
    EXPECT_EQ(queues(), "");
    // The stand-in's sleep went with the script: gone, or a zombie until its new parent reaps it.
    const std::string sleeper = readFileText(bundle_.path / "slow");
    ASSERT_FALSE(sleeper.empty());
    const std::string state = readFileText("/proc/" + sleeper.substr(0, sleeper.size() - 1) + "/stat");
    EXPECT_TRUE(state.empty() || state.find(") Z ") != std::string::npos) << state;
}

} // namespace installer::system
