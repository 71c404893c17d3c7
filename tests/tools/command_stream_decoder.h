// Decoder of the label printer's command stream, for tests and previews.
//
//   auto job = tests::tools::decodeCommandStream(bytes);
//   if (!job.error.empty()) { ... malformed: job holds what was decoded before the fault ... }
//   job.rows  // the printed image: one std::vector<uint8_t> of pageWidthBytes per printed line,
//             // eight pixels per byte, most significant bit leftmost, a set bit prints
//
// The decoder is strict about framing (introducer, count, function code, subcode, known
// parameter lengths) and lenient about order: it records what the stream says, so a test can
// check the order through `commands`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tests::tools {

enum class CommandKind {
    JobStart,          // 1D 28 4B 03 00 34 30 01
    JobEnd,            // 1D 28 4B 03 00 34 30 00
    PageSetup,         // 1D 28 4B 06 00 35 30 wlo whi hlo hhi
    Density,           // 1D 28 4B 03 00 30 30 d
    Speed,             // 1D 28 4B 03 00 31 30 s
    PaperType,         // 1D 28 4B 03 00 33 30 p
    HorizontalPadding, // 1D 28 4B 04 00 36 30 a b
    VerticalPadding,   // 1D 28 4B 06 00 37 30 alo ahi blo bhi
    EmptyLines,        // 15 n
    DataLine,          // 16 w, then w raster bytes
    FormFeed,          // 0C
};

const char* commandKindName(CommandKind kind);

struct DecodedCommand {
    CommandKind kind;
    std::size_t offset = 0; // position of the command's first byte in the stream
    // Framed commands: the bytes after function code and subcode. EmptyLines: {n}.
    // DataLine: the w raster bytes. JobStart, JobEnd, FormFeed: empty.
    std::vector<std::uint8_t> parameters;
};

struct DecodedJob {
    std::vector<DecodedCommand> commands; // in stream order

    bool jobStartSeen = false;
    bool jobEndSeen = false;
    int formFeedCount = 0;

    bool pageSetupSeen = false;
    int pageWidthBytes = 0; // from the (last) page setup
    int pageHeightLines = 0;

    // -1 until the command is seen.
    int density = -1;
    int speed = -1;
    int paperType = -1;

    // Padding as sent (a one way, b the other) and as signed millimetres (a - b).
    bool horizontalPaddingSeen = false;
    int horizontalA = 0;
    int horizontalB = 0;
    int horizontalPaddingMm = 0;
    bool verticalPaddingSeen = false;
    int verticalA = 0;
    int verticalB = 0;
    int verticalPaddingMm = 0;

    int dataLineCount = 0;    // DataLine commands
    int emptyLinesSent = 0;   // sum of all EmptyLines runs
    int maxDataLineBytes = 0; // widest DataLine seen (w)

    // The printed image: every data line (cut or zero-filled to pageWidthBytes) and every blank
    // line of the runs, in order; then blank rows up to pageHeightLines when fewer were sent.
    std::vector<std::vector<std::uint8_t>> rows;

    // Empty for a well-formed stream; otherwise what was wrong and where (truncated command,
    // unknown byte, bad frame). Decoding stops at the fault.
    std::string error;
};

DecodedJob decodeCommandStream(std::span<const std::uint8_t> bytes);

// A job of several labels, one DecodedJob per label: each holds the commands from its page
// setup up to the next label's page setup, so the first one also holds the job start and the
// last one the job end. A stream without a page setup is one label.
std::vector<DecodedJob> decodeLabels(std::span<const std::uint8_t> bytes);

} // namespace tests::tools