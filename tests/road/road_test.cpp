// The installer walked as a user walks it: the built program against the simulated printer on
// USB and a private scheduler, driven only through its window.

#include "roads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using namespace tavrin::road;

namespace {

std::filesystem::path outputFolderOf(const std::string& test) { return std::filesystem::path(TAVRIN_ROAD_OUTPUT) / test; }

std::string currentTestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The lines of pages.txt: one per picture, "NN-title.png: text | text ...".
std::vector<std::string> pictureIndex(const std::filesystem::path& pagesFolder)
{
    std::ifstream file(pagesFolder / "pages.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The position of the first picture that shows `text`, or -1.
long pictureShowing(const std::vector<std::string>& index, const std::string& text)
{
    const auto found = std::find_if(index.begin(), index.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
    return found == index.end() ? -1 : found - index.begin();
}

void printLatency(const LatencyFigures& figures)
{
    std::printf("event-loop lateness over %zu ticks: median %.3f ms, p99 %.3f ms, worst %.3f ms at %.3f s\n",
                figures.ticks, figures.medianMs, figures.p99Ms, figures.worstMs, figures.worstAtMs / 1000.0);
}

class Road : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = RoadWorld::unavailableReason())
            GTEST_SKIP() << *reason;
        world_ = std::make_unique<RoadWorld>();
    }

    RoadWorld& world() { return *world_; }

    std::unique_ptr<ProgramUnderTest> startInstaller()
    {
        return std::make_unique<ProgramUnderTest>(
            world().installerLaunch(outputFolderOf(currentTestName()), RoadWorld::shortWaits));
    }

private:
    std::unique_ptr<RoadWorld> world_;
};

TEST_F(Road, AnsweringPrinterTakesTheWelcomePageStraightToTheConnectionPage)
{
    const RoadReport report = walkToConnectionPage(world(), outputFolderOf(currentTestName()), RoadWorld::shortWaits);
    printLatency(report.latency);

    EXPECT_EQ(report.end.exitStatus, 0);
    const auto index = pictureIndex(report.log.parent_path() / "pages");
    const long welcome = pictureShowing(index, shown::welcomeTitle);
    const long connection = pictureShowing(index, shown::connectionPage);
    ASSERT_GE(welcome, 0);
    ASSERT_GT(connection, welcome);
    // The welcome page with the terms accepted, then with Next disabled and the busy indicator
    // turning while the probe ran (a picture for each turn seen), was shown between the two.
    EXPECT_GE(connection - welcome, 3);
    EXPECT_EQ(pictureShowing(index, shown::lookingForPrinter), -1) << "the detection page came up";
    EXPECT_EQ(report.pictures.size(), index.size());
    EXPECT_GT(report.latency.ticks, 0u);
}

TEST_F(Road, PrinterPluggedInAfterNextShowsTheDetectionPageFirst)
{
    const auto installer = startInstaller();
    installer->click(shown::acceptTerms);
    installer->press("Return"); // Next, from the keyboard
    installer->waitForText(shown::lookingForPrinter);
    installer->waitForText(shown::connectInstruction);
    std::this_thread::sleep_for(2s);
    world().plugInPrinter();
    installer->waitForText(shown::connectionPage);
    EXPECT_NE(installer->log().find("Printer detected successfully"), std::string::npos) << installer->log();
    const LatencyFigures latency = installer->latency();
    printLatency(latency);
    installer->click("Cancel");
    EXPECT_EQ(installer->waitForExit().exitStatus, 0);

    const auto index = pictureIndex(installer->pagesFolder());
    const long detection = pictureShowing(index, shown::lookingForPrinter);
    ASSERT_GE(detection, 0);
    EXPECT_GT(pictureShowing(index, shown::connectionPage), detection);
}

TEST_F(Road, WithNoPrinterTheDetectionPageWaitsAndCancelEndsTheProgram)
{
    const auto installer = startInstaller();
    acceptTermsAndContinue(*installer);
    installer->waitForText(shown::lookingForPrinter);
    // Several probes later the page still waits.
    std::this_thread::sleep_for(3s);
    const std::vector<std::string> texts = installer->shownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown::lookingForPrinter), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), shown::connectionPage), texts.end());
    printLatency(installer->latency());
    installer->click("Cancel");
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(installer->waitForExit(2s).exitStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 1s);
    EXPECT_EQ(installer->log().find("Printer detected successfully"), std::string::npos);
    EXPECT_EQ(pictureShowing(pictureIndex(installer->pagesFolder()), shown::connectionPage), -1);
}

} // namespace
