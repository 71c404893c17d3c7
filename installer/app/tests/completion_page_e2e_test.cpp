// The completion page against a real scheduler: a private cupsd with the project's PPD and the
// freshly built filter, a queue made the way the installation makes it, and the loopback
// printer at the other end. What reaches the printer is decoded and looked at.

#include "app/step5_view.h"
#include "cups/print_queue_fixture.h"
#include "cups/silent_system_bus.h"
#include "desktop_user/private_mounts.h"
#include "look/theme.h"
#include "system/printer_options.h"
#include "tools/bitmap_image.h"
#include "tools/test_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace installer::app {
namespace {

using namespace std::chrono_literals;

// A renamed printer: its queue name is not the default one.
const QString displayName = QStringLiteral("Shop Label Printer");
constexpr const char* installedQueue = "Shop_Label_Printer";

// 10 points at 203 dpi, and a dot of rounding either way.
constexpr int insetDots = 10 * tests::cups::dotsPerInch / 72;

struct InkLayout {
    int left = tests::cups::labelWidthDots, right = -1, top = -1, bottom = -1;
    std::vector<std::pair<int, int>> textRows; // [first, last] line of each band of inked lines
};

InkLayout inkLayout(const tests::tools::DecodedJob& job)
{
    InkLayout layout;
    for (std::size_t y = 0; y < job.rows.size(); ++y) {
        bool inked = false;
        for (int x = 0; x < static_cast<int>(job.rows[y].size()) * 8; ++x) {
            if (!((job.rows[y][static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1))
                continue;
            inked = true;
            layout.left = std::min(layout.left, x);
            layout.right = std::max(layout.right, x);
        }
        if (!inked)
            continue;
        const int line = static_cast<int>(y);
        if (layout.top < 0)
            layout.top = line;
        if (!layout.textRows.empty() && layout.textRows.back().second == line - 1)
            layout.textRows.back().second = line;
        else
            layout.textRows.emplace_back(line, line);
        layout.bottom = line;
    }
    return layout;
}

// The longest the main thread's event loop went without serving a 1 ms timer.
class LoopLateness {
public:
    LoopLateness()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { worst_ = std::max(worst_, clock_.restart()); });
        timer_.start(1);
    }
    qint64 worstMs() const { return worst_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 worst_ = 0;
};

class CompletionPage : public tests::cups::PrintQueueTest {
protected:
    void SetUp() override
    {
        tests::cups::PrintQueueTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // As the installation creates it: enabled, from the PPD, with its display name and place.
        const tests::tools::ProcessResult created =
            cupsd->runTool({"lpadmin", "-p", installedQueue, "-E", "-v", printer->deviceUri(), "-P", TAVRIN_PPD, "-D",
                            displayName.toStdString(), "-L", "Packing bench"});
        ASSERT_EQ(created.exitStatus, 0) << std::string(created.err.begin(), created.err.end());
        // Qt's print support and the lpoptions the page starts both find the private scheduler.
        cupsd->clientEnvironment().applyToCurrentProcess();
    }

    // Lets the event loop run until the printer has taken `count` jobs; the last of them decoded.
    std::optional<tests::tools::DecodedJob> nextJob(std::size_t count)
    {
        if (!QTest::qWaitFor([&] { return printer->jobs().size() >= count; }, 30000))
            return std::nullopt;
        const auto job = printer->waitForJob(count - 1, 10s);
        if (!job)
            return std::nullopt;
        return tests::tools::decodeCommandStream(job->bytes);
    }

    std::string savedOptions() const
    {
        return tests::tools::readFileText(cupsd->clientEnvironment().value("HOME") + "/.cups/lpoptions");
    }

    // Shows the page and lets its opening run: the sizes read and the first test label tried.
    static bool openAndSettle(Step5View& page)
    {
        page.show();
        return QTest::qWaitFor([&] { return !page.isLoadingPaperSizes() && !page.printStatus().isEmpty(); }, 30000);
    }

    // The page's opening with a test label that cannot be printed: the page says so with the
    // reason, the log never claims success, and nothing reaches the printer.
    void expectFailureShown(const std::string& reasonPart)
    {
        Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName);
        ::testing::internal::CaptureStdout();
        const bool settled = openAndSettle(page);
        const std::string log = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(settled) << log;
        const QString shown = visibleText(page, "printFailure");
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not print the test label: "))) << shown.toStdString();
        EXPECT_NE(shown.toStdString().find(reasonPart), std::string::npos) << shown.toStdString();
        EXPECT_TRUE(visibleText(page, "printSent").isEmpty());
        EXPECT_EQ(log.find("success: true"), std::string::npos) << log;
        std::cout << "[ SHOWN    ] " << shown.toStdString() << std::endl;
        QTest::qWait(1000);
        EXPECT_TRUE(printer->jobs().empty());
    }

    // The text of the named label while it is on screen; empty when it is hidden.
    static QString visibleText(const Step5View& page, const char* objectName)
    {
        const auto* label = page.findChild<QLabel*>(QString::fromLatin1(objectName));
        return label && label->isVisible() ? label->text() : QString();
    }
};

// A folder with a file system of this process's own mount namespace (entered in main()) on it
// for the test's lifetime: a small one that fills up, or the folder itself read-only.
class ScopedMount {
public:
    enum class Kind { small, readOnly };

    explicit ScopedMount(Kind kind)
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "tavrin-mount-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        if (kind == Kind::small)
            tests::desktop_user::mountTmpfs(folder_, 4096);
        else
            tests::desktop_user::makeReadOnly(folder_);
    }
    ~ScopedMount()
    {
        tests::desktop_user::unmount(folder_);
        std::filesystem::remove(folder_);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Sets an environment variable of this process for as long as it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name_(name), previous_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable() { qputenv(name_, previous_); }

private:
    const char* name_;
    QByteArray previous_;
};

TEST_F(CompletionPage, PrintsTheTestLabelAtOnceThenWithTheUsersOffsetAndAnotherSize)
{
    Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName);
    EXPECT_EQ(page.printerName(), QString::fromLatin1(installedQueue));
    const LoopLateness lateness;
    QElapsedTimer opening;
    opening.start();
    page.show();

    const auto first = nextJob(1);
    ASSERT_TRUE(first) << "no test label reached the printer";
    std::cout << "[ FIGURE   ] page shown to the first test label at the printer: " << opening.elapsed() << " ms"
              << std::endl;
    QStringList ids;
    for (const auto& paper : page.paperSizes())
        ids.append(paper.id);
    EXPECT_EQ(ids, QStringList({"Label72x25", "Label72x50", "Label72x75", "Label72x100"}));
    EXPECT_EQ(page.selectedPaperSize(), QStringLiteral("Label72x25"));
    EXPECT_EQ(page.printerDisplayName(), displayName);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.printStatus().isEmpty(); }, 10000));
    EXPECT_EQ(visibleText(page, "printSent"), QStringLiteral("Test label sent to Shop Label Printer"));
    EXPECT_TRUE(visibleText(page, "printFailure").isEmpty());
    // The page as it says so, beside the screenshots of the other pages.
    std::filesystem::create_directories(std::filesystem::path(TAVRIN_TEST_LABEL_PNG).parent_path());
    EXPECT_TRUE(page.grab().save(QString::fromStdString(
        (std::filesystem::path(TAVRIN_TEST_LABEL_PNG).parent_path() / "completion-label-sent.png").string())));

    tests::cups::expectJobFrame(*first, 200);
    tests::cups::expectDefaultSettings(*first);
    EXPECT_TRUE(tests::tools::writeBitmapImage(TAVRIN_TEST_LABEL_PNG, first->rows));
    const InkLayout ink = inkLayout(*first);
    // Inside the 10-point inset on every side.
    EXPECT_GE(ink.left, insetDots - 1);
    EXPECT_LE(ink.right, tests::cups::labelWidthDots - insetDots);
    EXPECT_GE(ink.top, insetDots - 1);
    EXPECT_LE(ink.bottom, 200 - insetDots);
    // Upright rows of text that run across the 72 mm width: several short bands of lines, the
    // widest reaching well into the right half. Rotated text would make one tall band, text
    // clipped at the foot would run into the inset.
    EXPECT_LE(ink.left, insetDots + 4);
    EXPECT_GE(ink.right, tests::cups::labelWidthDots * 3 / 4);
    EXPECT_GE(ink.textRows.size(), 4u);
    for (const auto& [from, to] : ink.textRows)
        EXPECT_LE(to - from + 1, 30) << "a band of ink from line " << from << " to " << to;
    EXPECT_LT(ink.bottom, 200 - insetDots - 2) << "the text runs into the bottom inset";
    std::cout << "[ FIGURE   ] ink of the 72 x 25 test label: columns " << ink.left << "-" << ink.right << ", lines "
              << ink.top << "-" << ink.bottom << ", " << ink.textRows.size() << " rows of text" << std::endl;

    // A changed offset is saved as the user's own, and the next test label carries it.
    page.setHorizontalOffset(-3);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return savedOptions().find("HorizontalOffset=OffsetMinus3") != std::string::npos; }, 10000))
        << savedOptions();
    // Read back from the queue, the picker keeps it.
    QTest::qWait(1000);
    EXPECT_EQ(page.horizontalOffset(), -3);
    EXPECT_TRUE(visibleText(page, "offsetFailure").isEmpty());
    QPushButton* print = page.findChild<QPushButton*>();
    for (QPushButton* candidate : page.findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Print Test Page"))
            print = candidate;
    }
    print->click();
    const auto shifted = nextJob(2);
    ASSERT_TRUE(shifted);
    tests::cups::expectJobFrame(*shifted, 200);
    EXPECT_EQ(shifted->horizontalPaddingMm, -3);
    EXPECT_EQ(shifted->verticalPaddingMm, 0);

    page.selectPaperSize(QStringLiteral("Label72x50"));
    print->click();
    const auto longer = nextJob(3);
    ASSERT_TRUE(longer);
    tests::cups::expectJobFrame(*longer, 400);
    EXPECT_EQ(longer->horizontalPaddingMm, -3);
    // A selection that names no entry prints nothing.
    page.selectPaperSize(QString());
    ::testing::internal::CaptureStdout();
    QCoro::waitFor(page.printTestPage());
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "Printing test page with paper size: \nCould not find selected paper size: \n");
    QTest::qWait(500);
    EXPECT_EQ(printer->jobs().size(), 3u);

    std::cout << "[ FIGURE   ] longest main-thread stall over three test labels: " << lateness.worstMs() << " ms"
              << std::endl;
    // A call that waits for the scheduler on the main thread would hold it for seconds; a busy
    // machine keeps it from its CPU for far less. The 50 ms goal is the latency benchmark's.
    EXPECT_LT(lateness.worstMs(), 1000) << "the window froze";
}

TEST_F(CompletionPage, ADisplayNameOfNoQueuePrintsNothing)
{
    Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), QStringLiteral("Nobody's Printer"));
    ASSERT_TRUE(openAndSettle(page));

    ::testing::internal::CaptureStdout();
    QCoro::waitFor(page.printTestPage());
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "Printing test page with paper size: Label72x25\nCould not find printer: Nobody's Printer\n");
    EXPECT_TRUE(visibleText(page, "printFailure").startsWith(QStringLiteral("Could not print the test label: ")));

    QTest::qWait(1000);
    EXPECT_TRUE(printer->jobs().empty());
    EXPECT_EQ(page.paperSizes(), Step5View::defaultPaperSizes());
}

TEST_F(CompletionPage, AQueueThatRejectsJobsSaysSoOnThePage)
{
    const tests::tools::ProcessResult rejected = cupsd->runTool({"cupsreject", "-r", "Out of labels", installedQueue});
    ASSERT_EQ(rejected.exitStatus, 0) << rejected.err;
    expectFailureShown("not accepting jobs");
}

TEST_F(CompletionPage, AQueueDeletedBeforeThePageSaysSoOnThePage)
{
    const tests::tools::ProcessResult deleted = cupsd->runTool({"lpadmin", "-x", installedQueue});
    ASSERT_EQ(deleted.exitStatus, 0) << deleted.err;
    expectFailureShown("does not exist");
}

// A scheduler that has gone (stopped, or restarting) is named as such, and soon: the page does not
// go looking for the queue on the network.
TEST_F(CompletionPage, ASchedulerThatHasStoppedSaysSoOnThePage)
{
    cupsd->stop();
    expectFailureShown("the print system does not answer");
}

// A folder for temporary files that fills up before the label's file is whole: the label is not
// sent half-written (the scheduler would stop such a job).
TEST_F(CompletionPage, ATemporaryFolderTooSmallForTheLabelSaysSoOnThePage)
{
    const ScopedMount small(ScopedMount::Kind::small);
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(QString::fromStdString(small.folder().string())));
    expectFailureShown("could not be written whole (No space left on device)");
}

// An older queue described like the installed printer comes first in the scheduler's list; the
// label still goes to the queue the installation made.
TEST_F(CompletionPage, TheTestLabelGoesToTheInstalledQueueNotAnotherOfTheSameDescription)
{
    tests::cups::LoopbackPrinter aisle;
    const tests::tools::ProcessResult created = cupsd->runTool(
        {"lpadmin", "-p", "Aisle_3", "-E", "-v", aisle.deviceUri(), "-P", TAVRIN_PPD, "-D", displayName.toStdString()});
    ASSERT_EQ(created.exitStatus, 0) << created.err;
    Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName);
    ::testing::internal::CaptureStdout();
    const bool settled = openAndSettle(page);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(settled) << log;
    EXPECT_NE(log.find("Found printer: Shop_Label_Printer\n"), std::string::npos) << log;
    EXPECT_EQ(visibleText(page, "printSent"), QStringLiteral("Test label sent to Shop Label Printer"));
    ASSERT_TRUE(nextJob(1)) << "no test label reached the installed queue's printer";
    QTest::qWait(1000);
    EXPECT_TRUE(aisle.jobs().empty()) << "the label went to Aisle_3";
}

// With a home folder it cannot write, lpoptions saves nothing (and still exits 0): the picker
// goes back to the saved offset, the page says why, and the next label has no offset.
TEST_F(CompletionPage, AnOffsetThatCannotBeSavedIsNotShownAsSet)
{
    const ScopedMount home(ScopedMount::Kind::readOnly);
    const ScopedVariable readOnlyHome("HOME", QFile::encodeName(QString::fromStdString(home.folder().string())));
    Step5View page([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName);
    ASSERT_TRUE(openAndSettle(page));
    ASSERT_TRUE(nextJob(1));

    page.setHorizontalOffset(2);
    EXPECT_EQ(page.horizontalOffset(), 2); // while it is being saved
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleText(page, "offsetFailure").isEmpty(); }, 20000));
    const QString shown = visibleText(page, "offsetFailure");
    std::cout << "[ SHOWN    ] " << shown.toStdString() << std::endl;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not save the horizontal offset: "))) << shown.toStdString();
    EXPECT_EQ(page.horizontalOffset(), 0);

    QCoro::waitFor(page.printTestPage());
    const auto next = nextJob(2);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->horizontalPaddingMm, 0);
}

} // namespace
} // namespace installer::app

int main(int argc, char** argv)
{
    using namespace installer::app;
    // A mount namespace of the test's own, entered while the process has one thread, so that
    // the tests can mount a small or a read-only folder without touching the machine's.
    if (::geteuid() == 0)
        tests::desktop_user::enterPrivateMountNamespace();
    // Listing the tests happens without the test environment; the page never needs a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The system bus takes the page's connections and never answers, as a hung bus does: the
    // page must not wait on it (libcups browses the network through it for a queue that the
    // scheduler does not give).
    char busFolder[] = "/tmp/tavrin-bus-XXXXXX";
    if (!::mkdtemp(busFolder))
        return 1;
    std::optional<tests::cups::SilentSystemBus> systemBus;
    systemBus.emplace(std::filesystem::path(busFolder) / "system_bus_socket", "/proc/self/exe");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(systemBus->address()));
    QApplication application(argc, argv);
    installer::look::theme::apply(application);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    systemBus.reset();
    std::filesystem::remove(busFolder);
    return status;
}
