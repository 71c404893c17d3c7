/*
 * Reads a printer command stream back into a DecodedJob: the commands with their offsets, the
 * settings they carried and the page as rows of pixels. A Decoder walks the bytes once; step()
 * tells the command by its first byte, and framed() checks the longer commands before apply()
 * stores their values. The first fault sets job_.error, which ends the walk but keeps what was
 * decoded so far. decodeLabels() decodes the whole stream to find the page setups, then decodes
 * each label's slice afresh.
 */
#include "tools/command_stream_decoder.h"

#include "printer_commands.h"

#include <algorithm>

namespace tests::tools {
namespace {

std::string hexByte(std::uint8_t byte)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {'0', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

// Parameter count (bytes after function and subcode) of each framed function code.
int framedParameterCount(std::uint8_t function)
{
    // Has to agree with the switch in apply(), which indexes the parameters on the strength of
    // these counts; -1 marks a code that is not known.
    switch (function) {
    case Program::kFunctionDensity:
    case Program::kFunctionSpeed:
    case Program::kFunctionPaperType:
    case Program::kFunctionJob: return 1;
    case Program::kFunctionHorizontalPadding: return 2;
    case Program::kFunctionPageSetup:
    case Program::kFunctionVerticalPadding: return 4;
    default: return -1;
    }
}

// Low byte first: 2C 01 is 300. The caller makes sure that at + 1 is within p.
int le16(const std::vector<std::uint8_t>& p, std::size_t at) { return p[at] | (p[at + 1] << 8); }

// Good for one run(), which moves the job out. The bytes are borrowed and must outlive the
// decoder; pos_ is the next unread byte and stays at or below their size.
class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    DecodedJob run()
    {
        // Each step either moves pos_ forward or sets the error, so the loop ends.
        while (pos_ < bytes_.size() && job_.error.empty()) {
            step();
        }
        // Lines that were not sent are blank on the page, so the rows are filled up to its height,
        // also after a fault. Rows beyond the height are kept, so that an overlong job can be
        // noticed.
        if (static_cast<int>(job_.rows.size()) < job_.pageHeightLines) {
            job_.rows.resize(static_cast<std::size_t>(job_.pageHeightLines),
                             std::vector<std::uint8_t>(static_cast<std::size_t>(job_.pageWidthBytes), 0));
        }
        return std::move(job_);
    }

private:
    bool need(std::size_t count, const char* what)
    {
        // Subtracting cannot wrap, because pos_ does not pass the end; adding count to pos_ would
        // lack that guarantee.
        if (bytes_.size() - pos_ < count) {
            fail(std::string("truncated ") + what);
            return false;
        }
        return true;
    }

    // The message names pos_ as it stands now, so a caller that has already moved on reports a
    // later offset than the command's start.
    void fail(const std::string& what) { job_.error = what + " at offset " + std::to_string(pos_); }

    void add(CommandKind kind, std::size_t start, std::vector<std::uint8_t> parameters)
    {
        job_.commands.push_back({kind, start, std::move(parameters)});
    }

    void step()
    {
        const std::size_t start = pos_;
        const std::uint8_t code = bytes_[pos_];
        if (code == Program::EmptyLinesCommand[0]) {
            if (!need(2, "empty-lines command"))
                return;
            const std::uint8_t n = bytes_[pos_ + 1];
            // Counts as a fault, although skipping it would change no row.
            if (n == 0) {
                fail("empty-lines run of 0 lines");
                return;
            }
            pos_ += 2;
            add(CommandKind::EmptyLines, start, {n});
            job_.emptyLinesSent += n;
            // Blank rows take the width of the latest page setup; before the first one that is 0,
            // and the rows are empty.
            job_.rows.insert(job_.rows.end(), n,
                             std::vector<std::uint8_t>(static_cast<std::size_t>(job_.pageWidthBytes), 0));
        } else if (code == Program::DataLineCommand[0]) {
            if (!need(2, "data-line head"))
                return;
            const std::size_t width = bytes_[pos_ + 1];
            pos_ += 2;
            // The head is already consumed, so a line cut short is reported at its first data
            // byte. A width of 0 passes and gives a blank row.
            if (!need(width, "data line"))
                return;
            std::vector<std::uint8_t> line(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                           bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + width));
            pos_ += width;
            ++job_.dataLineCount;
            job_.maxDataLineBytes = std::max(job_.maxDataLineBytes, static_cast<int>(width));
            // The command keeps the line as sent, while the row is fitted to the page: on a page
            // 48 bytes wide, a line of 50 loses its last 2 here, and maxDataLineBytes still shows
            // 50.
            std::vector<std::uint8_t> row = line;
            row.resize(static_cast<std::size_t>(job_.pageWidthBytes), 0);
            job_.rows.push_back(std::move(row));
            add(CommandKind::DataLine, start, std::move(line));
        } else if (code == Program::FormFeedCommand[0]) {
            ++pos_;
            ++job_.formFeedCount;
            add(CommandKind::FormFeed, start, {});
        } else if (code == Program::kFrameIntroducer[0]) {
            framed(start);
        } else {
            fail("unknown byte " + hexByte(code));
        }
    }

    void framed(std::size_t start)
    {
        if (!need(Program::kFrameParameterOffset, "framed command"))
            return;
        // step() has matched just the first introducer byte; the rest is compared here.
        if (!std::equal(Program::kFrameIntroducer.begin(), Program::kFrameIntroducer.end(),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(pos_))) {
            fail("bad frame introducer");
            return;
        }
        const int count = bytes_[pos_ + 3] | (bytes_[pos_ + 4] << 8);
        const std::uint8_t function = bytes_[pos_ + 5];
        const std::uint8_t subcode = bytes_[pos_ + 6];
        const int parameters = framedParameterCount(function);
        if (parameters < 0) {
            fail("unknown function code " + hexByte(function));
            return;
        }
        if (subcode != Program::kFrameSubcode) {
            fail("bad subcode " + hexByte(subcode));
            return;
        }
        // The count field includes the function and subcode bytes: a function with 1 parameter has
        // to say 3, a page setup 6.
        if (count != parameters + 2) {
            fail("function " + hexByte(function) + " with count " + std::to_string(count));
            return;
        }
        // The faults above are reported at the frame's start; from here on pos_ points at the
        // parameters.
        pos_ += Program::kFrameParameterOffset;
        if (!need(static_cast<std::size_t>(parameters), "framed command parameters"))
            return;
        std::vector<std::uint8_t> p(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                    bytes_.begin() + static_cast<std::ptrdiff_t>(pos_) + parameters);
        pos_ += static_cast<std::size_t>(parameters);
        apply(start, function, std::move(p));
    }

    // p holds exactly the number of bytes that framedParameterCount() gives for the function. The
    // values are read out before p is moved into the command list.
    void apply(std::size_t start, std::uint8_t function, std::vector<std::uint8_t> p)
    {
        switch (function) {
        case Program::kFunctionJob:
            if (p[0] == Program::kJobStartValue) {
                job_.jobStartSeen = true;
                add(CommandKind::JobStart, start, {});
            } else if (p[0] == Program::kJobEndValue) {
                job_.jobEndSeen = true;
                add(CommandKind::JobEnd, start, {});
            } else {
                // The frame is already consumed; stepping back makes the error name its start.
                pos_ = start;
                fail("job command with value " + hexByte(p[0]));
            }
            return;
        case Program::kFunctionPageSetup:
            job_.pageSetupSeen = true;
            // Applies to the rows that follow; rows already decoded keep their width.
            job_.pageWidthBytes = le16(p, 0);
            job_.pageHeightLines = le16(p, 2);
            add(CommandKind::PageSetup, start, std::move(p));
            return;
        case Program::kFunctionDensity:
            job_.density = p[0];
            add(CommandKind::Density, start, std::move(p));
            return;
        case Program::kFunctionSpeed:
            job_.speed = p[0];
            add(CommandKind::Speed, start, std::move(p));
            return;
        case Program::kFunctionPaperType:
            job_.paperType = p[0];
            add(CommandKind::PaperType, start, std::move(p));
            return;
        case Program::kFunctionHorizontalPadding:
            job_.horizontalPaddingSeen = true;
            job_.horizontalA = p[0];
            job_.horizontalB = p[1];
            // Two unsigned amounts make one signed offset: 2 and 0 give +2, 0 and 3 give -3. Both
            // are kept as well, since 5 and 3 would also give +2.
            job_.horizontalPaddingMm = p[0] - p[1];
            add(CommandKind::HorizontalPadding, start, std::move(p));
            return;
        case Program::kFunctionVerticalPadding:
            job_.verticalPaddingSeen = true;
            job_.verticalA = le16(p, 0);
            job_.verticalB = le16(p, 2);
            job_.verticalPaddingMm = job_.verticalA - job_.verticalB;
            add(CommandKind::VerticalPadding, start, std::move(p));
            return;
        default: return;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    DecodedJob job_;
};

} // namespace

const char* commandKindName(CommandKind kind)
{
    switch (kind) {
    case CommandKind::JobStart: return "JobStart";
    case CommandKind::JobEnd: return "JobEnd";
    case CommandKind::PageSetup: return "PageSetup";
    case CommandKind::Density: return "Density";
    case CommandKind::Speed: return "Speed";
    case CommandKind::PaperType: return "PaperType";
    case CommandKind::HorizontalPadding: return "HorizontalPadding";
    case CommandKind::VerticalPadding: return "VerticalPadding";
    case CommandKind::EmptyLines: return "EmptyLines";
    case CommandKind::DataLine: return "DataLine";
    case CommandKind::FormFeed: return "FormFeed";
    }
    return "?";
}

DecodedJob decodeCommandStream(std::span<const std::uint8_t> bytes) { return Decoder(bytes).run(); }

std::vector<DecodedJob> decodeLabels(std::span<const std::uint8_t> bytes)
{
    // Cut in front of every page setup but the first; a fault ends up in the last label.
    std::vector<std::size_t> cuts;
    // The loop reads the data member of the temporary directly, which keeps the whole job alive
    // until the loop ends.
    for (const DecodedCommand& command : decodeCommandStream(bytes).commands) {
        // The first cut is 0, so that whatever precedes the first page setup belongs to the first
        // label. Setups at 10, 500 and 900 in 1200 bytes give the cuts 0, 500, 900 and, with the
        // end added, 1200: three labels.
        if (command.kind == CommandKind::PageSetup)
            cuts.push_back(cuts.empty() ? 0 : command.offset);
    }
    // Without a page setup the whole stream is one label, even when it is empty.
    if (cuts.empty())
        cuts.push_back(0);
    cuts.push_back(bytes.size());
    std::vector<DecodedJob> labels;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Each slice gets a new decoder: offsets count from the slice's start, and settings sent
        // before an earlier label do not carry over.
        labels.push_back(decodeCommandStream(bytes.subspan(cuts[i], cuts[i + 1] - cuts[i])));
    }
    return labels;
}

} // namespace tests::tools
