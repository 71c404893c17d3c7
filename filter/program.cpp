#include "program.h"

#include "command_stream.h"
#include "job_cancel.h"
#include "output_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Program {
namespace {

std::string Join(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& arg : args) {
        if (&arg != &args.front()) {
            text.push_back(' ');
        }
        text += arg;
    }
    return text;
}

// Month/day/year hour:minute:second in local time; numeric fields, so no locale applies.
std::string LocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

// An existing regular file (or anything readable that is not a folder); errno-style failure text.
std::unique_ptr<InputStream> OpenInputFile(const std::string& path, std::string& failure)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        failure = std::strerror(EISDIR);
        return nullptr;
    }
    return std::make_unique<InputStream>(fd, true);
}

std::int32_t RunJob(const std::vector<std::string>& args, std::unique_ptr<InputStream>& input)
{
    Debug("=== CUPS Filter Debug - " + LocalTimestamp() + " ===");
    Debug("Args: " + Join(args));
    InstallSignalHandlers();
    BeginCommandStream();

    if (args.size() != 5 && args.size() != 6) {
        Error(std::string("Usage: ") + program_invocation_name + " job-id user title copies options [file]");
        return 1;
    }
    Info("Starting job " + args[0] + " for user " + args[1] + ", title: " + args[2] + ", copies: " + args[3]);
    Debug("PPD options will be read from CUPS page header (cupsInteger values)");

    if (args.size() == 6) {
        std::string failure;
        input = OpenInputFile(args[5], failure);
        if (!input) {
            Error("Unable to open input file: " + failure);
            return 1;
        }
    } else {
        input = std::make_unique<InputStream>(STDIN_FILENO);
    }

    // Every page of the stream is a label of its own, with its own settings; the job is opened
    // by the first page and closed once after the last.
    RasterFormat format;
    std::uint32_t pagesDone = 0;
    for (std::uint32_t page = 1;; ++page) {
        Info("Processing page " + std::to_string(page));
        if (page == 1) {
            Debug("Command line args: " + Join(args));
        }
        const std::int32_t result = SendRasterData(*input, page, format);
        if (result == kPageFailedReported) {
            return 1;
        }
        if (result < 0) {
            if (!Canceled()) {
                Error("Failed to send raster data");
            }
            return 1;
        }

        Debug("Sending form feed to eject label");
        SendData(FormFeedCommand);
        if (OutputStopped()) {
            break; // the label may not have gone out whole: it is not counted
        }
        WritePageDone(page);
        pagesDone = page;
        // Waits for the next page's first byte; a cancel while it is awaited ends the job here,
        // between two labels.
        if (Canceled() || !input->HasMore()) {
            break;
        }
    }

    Debug("Sending print job footer");
    SendData(JobEndCommand);

    // The job's bytes did not all reach the printer: its one error line is already written.
    if (OutputFailed()) {
        return 1;
    }
    if (Canceled()) {
        Info("Job canceled");
        return 1;
    }
    Info("Job completed successfully, " + std::to_string(pagesDone) + " page(s) processed");
    return 0;
}

} // namespace

std::int32_t Main(const std::vector<std::string>& args)
{
    // Released on every way out, the last-resort handler included.
    std::unique_ptr<InputStream> input;
    try {
        return RunJob(args, input);
    } catch (const std::exception& failure) {
        Error(std::string("Unhandled exception: ") + failure.what());
    } catch (...) {
        Error("Unhandled exception: unknown failure");
    }
    // C++ exceptions carry no call trace; the line stays, empty, where CUPS users look for one.
    Error("");
    return 1;
}

} // namespace Program
