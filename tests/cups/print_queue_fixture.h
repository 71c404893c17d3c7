// A test fixture with the whole print path of one test: a private cupsd whose ServerBin holds
// the freshly built filter, a loopback printer on an address of the test's own, and a queue
// made from the project's PPD with lpadmin. Skips when not root. The checks of a received job
// below serve any printer (the simulated USB printer too).
#pragma once

#include "cups/loopback_printer.h"
#include "cups/private_cupsd.h"
#include "cups/sample_documents.h"
#include "tools/command_stream_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tests::cups {

class PrintQueueTest : public ::testing::Test {
protected:
    static constexpr const char* queueName = "Tavrin_Portable_Printer";

    void SetUp() override;
    void TearDown() override;

    // A path for a document in a folder that every local user can read.
    std::filesystem::path documentPath(const std::string& name) const;
    // "label.pdf" there, a label of `size` with ink in its labelBoxes.
    std::filesystem::path labelDocument(const LabelSize& size) const;

    // lp -d QUEUE OPTIONS... DOCUMENT, as root or as `user`; the job id, or 0 after a failure.
    int submit(const std::filesystem::path& document, const std::vector<std::string>& lpArguments = {},
               const std::optional<std::string>& user = std::nullopt);

    struct PrintedJob {
        int jobId = 0;
        tools::DecodedJob decoded;
        std::vector<tools::DecodedJob> labels; // the same job, one per label
        std::chrono::milliseconds lpToLastByte{};
    };
    // Submits the job, waits for its bytes at the printer and for the scheduler to call it
    // completed; nothing (and a test failure) when that does not happen.
    std::optional<PrintedJob> print(const std::filesystem::path& document,
                                    const std::vector<std::string>& lpArguments = {},
                                    const std::optional<std::string>& user = std::nullopt);

    // What the scheduler logged for the job, the filter's own lines included.
    std::string jobLog(int jobId) const;

    // Set in a test's constructor to give the printer a small socket buffer.
    int printerReceiveBufferBytes = 0;

    std::unique_ptr<PrivateCupsd> cupsd;
    std::unique_ptr<LoopbackPrinter> printer;
};

// lp -d QUEUE OPTIONS... DOCUMENT (made readable for every user first), as root or as `user`;
// the job id, or 0 and a test failure when lp fails.
int submitJob(const PrivateCupsd& cupsd, const std::string& queue, const std::filesystem::path& document,
              const std::vector<std::string>& lpArguments = {}, const std::optional<std::string>& user = std::nullopt);

// Prints the last 300 lines of the scheduler's log to standard error (for a failed test).
void printLogTail(const PrivateCupsd& cupsd);

// The frame of every label: page setup (72 bytes by `lines`), density, speed, paper type,
// horizontal and vertical padding, then only blank runs and data lines, then one form feed;
// the job start in front of the job's first label and the job end after its last. The decoded
// image is `lines` rows long.
void expectLabelFrame(const tools::DecodedJob& label, int lines, bool first, bool last);
// A job of one label.
void expectJobFrame(const tools::DecodedJob& job, int lines);

// The settings a job gets from the queue's defaults.
void expectDefaultSettings(const tools::DecodedJob& job);

// Ink inside every box and nowhere else, but for `margin` dots at the boxes' edges, where
// rendering may round either way.
void expectInkOnlyIn(const tools::DecodedJob& job, const std::vector<InkBox>& boxes, int margin = 2);

} // namespace tests::cups