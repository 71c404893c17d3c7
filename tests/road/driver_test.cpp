// The driver against a small window with every kind of control it reaches: what a user does
// through it arrives in the program as the user meant it, and what cannot be done is reported.

#include "road/program_under_test.h"
#include "tools/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tests::road {

using namespace std::chrono_literals;

namespace {

// The name picks a folder of its own, so one launch's log and pages do not overwrite another's.
LaunchOptions fixtureLaunch(const std::string& name, std::optional<double> waitScale = std::nullopt)
{
    return {.program = TAVRIN_DRIVER_FIXTURE,
            .outputFolder = std::filesystem::path(TAVRIN_ROAD_OUTPUT) / "driver" / name,
            .arguments = {},
            .environment = {},
            .waitScale = waitScale};
}

// Catches DriverError alone, so other exceptions still fail the test. An action that wrongly
// succeeds yields "(no failure)", which contains none of the reasons looked for and so fails the
// caller's check.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DriverError& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(Driver, FillsTheFormAsAUserWould)
{
    ProgramUnderTest window(fixtureLaunch("form"));
    window.type("Enter printer name", "first");
    window.type("Printer Name", "Shop Labels & Co"); // by its label: replaces what was typed
    window.type("Offset", "-2");                     // a spin box, by its buddy label
    window.type("Password", "s3cret pass");          // by its accessible name
    window.click("WiFi");
    window.click("Label72x50");
    window.choose("Copy size", "Label72x75"); // by the picker's label: the size picker has it too
    window.click("Advanced");
    window.click("Use DHCP");
    window.press("Return");
    // The window shows the password only as a count: "s3cret pass" is 6 + 1 + 4 = 11 characters.
    // Its full text is checked in the log instead.
    window.waitForText("name=Shop Labels & Co offset=-2 password=11 letters connection=WiFi size=Label72x50 "
                       "copy=Label72x75 tab=Advanced dhcp=on");
    window.click("Install");
    window.waitForText("Result: installed Shop Labels & Co");
    EXPECT_NE(window.log().find("password=s3cret pass\ninstalled Shop Labels & Co\n"), std::string::npos)
        << window.log();

    const auto picture = window.screenshot("filled");
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    EXPECT_GT(window.latency().ticks, 0u);
    window.closeWindow();
    // Comes after the last request, since requests throw once the end is recorded. The page files
    // are read after it, when the program can no longer add to them.
    EXPECT_EQ(window.waitForExit().exitStatus, 0);
    EXPECT_TRUE(std::filesystem::exists(window.pagesFolder() / "01-printer-name.png"));
    const std::string pages = tools::readFileText(window.pagesFolder() / "pages.txt");
    EXPECT_NE(pages.find("Result: installed"), std::string::npos) << pages;
    EXPECT_EQ(pages.find("s3cret"), std::string::npos) << "a password field's text was recorded as shown";
}

TEST(Driver, ReportsWhatAUserCouldNotDo)
{
    ProgramUnderTest window(fixtureLaunch("refusals"));
    // The 100 ms time-outs keep refusals quick where the default would allow 10 seconds. The
    // actions hold the window by reference, so the table must not outlive it. The last case
    // expects no list of shown texts, since what is wrong there is the key's name and not the
    // window's state.
    const struct {
        std::function<void()> action;
        std::string reason;
        bool listsShownTexts;
    } cases[] = {
        {[&] { window.click("Install", 100ms); }, "\"Install\" is disabled", true},
        {[&] { window.click("Nowhere", 100ms); }, "\"Nowhere\" is not shown", true},
        {[&] { window.click("Label72x75", 100ms); }, "\"Label72x75\" are shown more than once", true},
        {[&] { window.choose("Copy size", "Label72x50", 100ms); }, "\"Copy size\" offers no \"Label72x50\"", true},
        {[&] { window.type("No such field", "x", 100ms); }, "the field \"No such field\" is not shown", true},
        {[&] { window.waitForText("Result: installed", 100ms); }, "was never shown", true},
        {[&] { window.waitUntilGone("Result: none", 100ms); }, "is still shown", true},
        {[&] { window.press("Return, Return"); }, "is not one key", false},
    };
    for (const auto& c : cases) {
        const std::string failure = failureOf(c.action);
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        if (c.listsShownTexts) {
            // The label followed by the still empty field's placeholder shows two things: the
            // error lists the window's texts in order, and no refused action has typed into that
            // field.
            EXPECT_NE(failure.find("\"Printer Name\" | \"Enter printer name\""), std::string::npos) << failure;
        }
    }
    window.click("Quit");
    EXPECT_EQ(window.waitForExit().exitStatus, 0);
    // waitForExit has recorded the end, so this click is turned down before anything is sent.
    EXPECT_NE(failureOf([&] { window.click("Quit"); }).find("has ended"), std::string::npos);
}

// The tracer names the cause of a stall: a 300 ms sleep on the main thread, blocked, not waiting
// for a CPU, with the function that slept in its stack.
TEST(Driver, TracerNamesTheCallThatStalledTheMainThread)
{
    ProgramUnderTest window(fixtureLaunch("stall", std::nullopt));
    window.click("Stall");
    window.waitForText("Result: stalled");
    const std::vector<Stall> stalls = window.stalls();
    const auto named = std::find_if(stalls.begin(), stalls.end(), [](const Stall& stall) {
        return std::any_of(stall.stack.begin(), stall.stack.end(), [](const std::string& frame) {
            return frame.find("sleepOnTheMainThread") != std::string::npos;
        });
    });
    std::string seen;
    for (const Stall& stall : stalls) {
        for (const std::string& frame : stall.stack)
            seen += "\n  " + frame;
    }
    // Has to stop the test on failure, because the next checks dereference the iterator.
    ASSERT_NE(named, stalls.end()) << stalls.size() << " stalls, none in the sleeping call:" << seen;
    // The bound sits 50 ms below the 300 ms sleep, so a stall measured somewhat short still
    // counts.
    EXPECT_GE(named->lateMs, 250.0);
    EXPECT_GE(named->ownMs(), 250.0) << "running " << named->runningMs << " ms, waiting for a CPU " << named->runnableMs
                                     << " ms";
    window.click("Quit");
    EXPECT_EQ(window.waitForExit().exitStatus, 0);
}

TEST(Driver, ShortensTheProgramsTimedPausesOnlyWhenAsked)
{
    // The same pause is timed with a factor of 0.01 and with none. The bounds, under 500 ms and at
    // least 1000 ms, do not overlap, so no single behaviour can satisfy both runs.
    for (const auto scale : {std::optional<double>(0.01), std::optional<double>()}) {
        ProgramUnderTest window(fixtureLaunch(scale ? "short-waits" : "real-waits", scale));
        window.click("Pause");
        window.waitForText("Result: paused");
        const std::string log = window.log();
        // Skips the 7 characters of "paused " and reads the digits after them: "paused 1200" gives
        // 1200.
        const long paused = std::stol(log.substr(log.find("paused ") + 7));
        if (scale)
            EXPECT_LT(paused, 500) << log;
        else
            EXPECT_GE(paused, 1000) << log;
        window.click("Quit");
        EXPECT_EQ(window.waitForExit().exitStatus, 0);
    }
}

} // namespace

} // namespace tests::road
