/*
 * Fills the printer's command templates with the job's settings and writes them, along with bytes
 * handed in by callers, to standard output through SendData. Each builder works on a copy of its
 * template and overwrites only the parameter bytes from kFrameParameterOffset on, so the framing
 * around them stays as the template has it. One stream state is shared by all sends:
 * BeginCommandStream clears it, and the first write that does not complete sets it, after which
 * further sends do nothing. The senders pass no failure back, so a caller has to ask OutputStopped
 * or OutputFailed.
 */
#include "command_stream.h"

#include "fd_writer.h"
#include "output_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Program {
namespace {

Byte LowByte(std::uint32_t value) { return static_cast<Byte>(value & 0xFF); }
Byte HighByte(std::uint32_t value) { return static_cast<Byte>((value >> 8) & 0xFF); }

// a is the padding one way, b the other: a positive offset fills a, a negative one b.
std::uint32_t PaddingA(std::int32_t offset) { return offset >= 0 ? static_cast<std::uint32_t>(offset) : 0U; }
// Negates in unsigned arithmetic, where wrapping is defined: -3 is 0xFFFFFFFD, and 0 minus that is
// 3. A signed negation would overflow for the smallest 32-bit value.
std::uint32_t PaddingB(std::int32_t offset) { return offset < 0 ? 0U - static_cast<std::uint32_t>(offset) : 0U; }

// The command stream of the job under way. Once stopped, no byte may follow: a command sent
// after a lost one would reach the printer as part of a different command.
struct StreamState {
    bool stopped = false;
    bool failed = false;
};
// Plain fields without a lock, so the functions that use them have to be called from one thread.
StreamState stream;

} // namespace

void BeginCommandStream() { stream = StreamState{}; }
bool OutputStopped() { return stream.stopped; }
bool OutputFailed() { return stream.failed; }

void SendData(std::span<const std::uint8_t> bytes, CommandPart part)
{
    // Tested before the log line, so that dropped bytes are not logged as sent.
    if (stream.stopped) {
        return;
    }
    Debug("Sending " + std::to_string(bytes.size()) + " bytes: " + FormatHexBytes(bytes));
    // A whole command of which no byte has gone out can be given up at once on a cancel. The rest
    // of a begun one gets the grace time, because its first part is already out.
    const int error =
        WriteFully(STDOUT_FILENO, bytes, part == CommandPart::Rest ? OnCancel::FinishCommand : OnCancel::GiveUp);
    if (error == 0) {
        return;
    }
    // Set for a cancel too: part of these bytes may be out, and the next command would be taken
    // for their missing end.
    stream.stopped = true;
    // Given up for a cancel: the job ends on its cancel path, which is no write failure.
    if (error != ECANCELED) {
        stream.failed = true;
        Error(std::string("Failed to write data: ") + std::strerror(error));
    }
}

std::array<Byte, 11> BuildPageSetup(const PrinterSettings& settings)
{
    auto command = PageSetupCommand;
    const auto width = static_cast<std::uint32_t>(settings.Width);
    const auto height = static_cast<std::uint32_t>(settings.Height);
    // Both values go out low byte first: a height of 1200 is 0x04B0 and is sent as B0 04. Bits
    // above the lowest 16 are dropped, so the values must be capped beforehand, as ParseSettings
    // does for the height.
    command[kFrameParameterOffset + 0] = LowByte(width);
    command[kFrameParameterOffset + 1] = HighByte(width);
    command[kFrameParameterOffset + 2] = LowByte(height);
    command[kFrameParameterOffset + 3] = HighByte(height);
    return command;
}

std::array<Byte, 8> BuildDensity(std::int32_t density)
{
    auto command = DensityCommand;
    // Clamped before the cast, because -1 would otherwise become 255. The range is wider than the
    // 1 to 10 of ParseSettings, whose values pass unchanged.
    command[kFrameParameterOffset] = static_cast<Byte>(std::clamp(density, 0, 15));
    return command;
}

std::array<Byte, 8> BuildSpeed(std::int32_t speed)
{
    auto command = SpeedCommand;
    command[kFrameParameterOffset] = static_cast<Byte>(std::clamp(speed, 0, 8));
    return command;
}

std::array<Byte, 8> BuildPaperType(Byte paperType)
{
    auto command = PaperTypeCommand;
    command[kFrameParameterOffset] = paperType;
    return command;
}

std::array<Byte, 9> BuildHorizontalPadding(std::int32_t offsetMillimetres)
{
    auto command = HorizontalPaddingCommand;
    // One byte for each direction, and at least one of them is zero: 3 gives 03 00, -3 gives 00
    // 03. An offset beyond 255 either way would lose its upper bits.
    command[kFrameParameterOffset + 0] = LowByte(PaddingA(offsetMillimetres));
    command[kFrameParameterOffset + 1] = LowByte(PaddingB(offsetMillimetres));
    return command;
}

std::array<Byte, 11> BuildVerticalPadding(std::int32_t offsetMillimetres)
{
    auto command = VerticalPaddingCommand;
    const std::uint32_t a = PaddingA(offsetMillimetres);
    const std::uint32_t b = PaddingB(offsetMillimetres);
    // Same split as the horizontal padding, but with two bytes for each direction, low byte first:
    // -3 gives 00 00 03 00.
    command[kFrameParameterOffset + 0] = LowByte(a);
    command[kFrameParameterOffset + 1] = HighByte(a);
    command[kFrameParameterOffset + 2] = LowByte(b);
    command[kFrameParameterOffset + 3] = HighByte(b);
    return command;
}

Byte PaperTypeForWidth(std::uint32_t widthPixels)
{
    // Both limits belong to the narrower type: 240 gives 0, 241 to 300 give 1, and 301 gives 2.
    if (widthPixels <= 240) {
        return 0;
    }
    return widthPixels <= 300 ? 1 : 2;
}

// The result does not tell whether the command went out; OutputStopped does.
std::int32_t SendPrintJobStart()
{
    Debug("Starting print job initialization");
    Debug("Sending print job header");
    SendData(JobStartCommand);
    Debug("Print job initialization complete");
    return 0;
}

void SendPageSetup(const PrinterSettings& settings)
{
    const auto pageSetup = BuildPageSetup(settings);
    Debug("Sending page setup - Width: " + std::to_string(settings.Width) +
          " bytes, Height: " + std::to_string(settings.Height) + " lines");
    SendData(pageSetup);
}

void SendPrinterConfiguration(std::uint32_t width, std::uint32_t height, const PrinterSettings& settings)
{
    Debug("Sending printer configuration commands");
    Debug("Sending density setting: " + std::to_string(settings.PrintDensity));
    SendData(BuildDensity(settings.PrintDensity));
    Debug("Sending speed setting: " + std::to_string(settings.PrintSpeed));
    SendData(BuildSpeed(settings.PrintSpeed));
    // The width here counts pixels, unlike settings.Width, which ParseSettings gives in bytes. The
    // height is only logged.
    const Byte paperType = PaperTypeForWidth(width);
    Debug("Sending paper type: " + std::to_string(paperType) + " (based on " + std::to_string(width) + "x" +
          std::to_string(height) + " pixels)");
    SendData(BuildPaperType(paperType));
    Debug("Sending horizontal padding: " + std::to_string(settings.HorizontalOffset));
    SendData(BuildHorizontalPadding(settings.HorizontalOffset));
    Debug("Sending vertical padding: " + std::to_string(settings.VerticalOffset));
    SendData(BuildVerticalPadding(settings.VerticalOffset));
    Debug("Printer configuration complete");
}

} // namespace Program
