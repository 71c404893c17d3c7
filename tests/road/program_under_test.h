#pragma once
// The real program, started with the driver preloaded, driven as a user would: controls and
// fields found by the labels a user reads, clicks, keys, typed text, and waits for texts.
//
//   ProgramUnderTest installer({.program = path, .outputFolder = folder, .environment = extra});
//   installer.click("I accept");
//   installer.click("Next");
//   installer.waitForText("Printer Name");
//   installer.click("Cancel");
//   EXPECT_EQ(installer.waitForExit().exitStatus, 0);
//
// Every call throws DriverError (with what the window showed) when the program does not get
// there in time or has ended. The program's standard output and error go to files in the output
// folder ("log.txt", "stderr.txt"); "pages/" there holds a picture of every state of its window.

#include "road/latency_figures.h"
#include "road/stall_record.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tests::road {

struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LaunchOptions {
    std::filesystem::path program;
    std::filesystem::path outputFolder; // made when missing; an earlier run's pages/ is removed
    std::vector<std::string> arguments;
    // NAME=value entries over the caller's environment (a private cupsd's clients, say).
    std::vector<std::string> environment;
    // The factor for the program's timed pauses (TAVRIN_INSTALLER_WAIT_SCALE); unset: real waits.
    std::optional<double> waitScale;
};

struct ProgramEnd {
    int exitStatus = -1; // -1 when it did not exit normally
    int termSignal = 0;
};

class ProgramUnderTest {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout{10'000};

    // Starts the program and waits until its window is on screen.
    explicit ProgramUnderTest(const LaunchOptions& options);
    // Kills the program if it still runs.
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    void click(const std::string& label, Timeout timeout = defaultTimeout);
    // Picks `entry` in the picker named `picker` (its label or accessible name).
    void choose(const std::string& picker, const std::string& entry, Timeout timeout = defaultTimeout);
    void type(const std::string& field, const std::string& text, Timeout timeout = defaultTimeout);
    void press(const std::string& key, Timeout timeout = defaultTimeout);
    void closeWindow();
    void waitForText(const std::string& text, Timeout timeout = defaultTimeout);
    void waitUntilGone(const std::string& text, Timeout timeout = defaultTimeout);
    // Saves the window as shown now as <output>/<name>.png and returns the path.
    std::filesystem::path screenshot(const std::string& name);
    std::vector<std::string> shownTexts();
    // The program's event-loop lateness from its start until now.
    LatencyFigures latency();
    // Every time its event loop was late by more than 100 ms so far, with the main thread's stack.
    std::vector<Stall> stalls();

    // Waits for the program to end by itself (the driver's socket is left open until then).
    ProgramEnd waitForExit(Timeout timeout = defaultTimeout);
    // The program's standard output so far.
    std::string log() const;
    pid_t pid() const { return pid_; }
    const std::filesystem::path& outputFolder() const { return output_; }
    std::filesystem::path pagesFolder() const { return output_ / "pages"; }

private:
    std::vector<std::string> request(std::vector<std::string> fields, Timeout timeout);
    std::string readLine(Timeout timeout);

    std::filesystem::path output_;
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string received_;
    std::optional<ProgramEnd> end_;
};

} // namespace tests::road