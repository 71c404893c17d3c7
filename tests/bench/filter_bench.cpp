// Benchmark of the raster filter against the CUPS label filter on the same page.
//
// One run prints, for a 576-pixel page of 4000 lines of text and blank space: wall and CPU time
// per page, peak memory (max RSS from wait4) and write(2) calls per raster line (from strace),
// for both filters and with their ratio; then the filter's peak memory at 100 and at 64000 lines,
// and for jobs of 1, 10 and 100 label pages.
// It reports figures only: nothing here is a pass/fail timing.
//
// The page comes from CUPS's own filter chain (cupsfilter with the project PPD on a text
// document); its label pages are stitched into one tall page with libcups's raster writer.

#include <cups/raster.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The filter and the PPD have no usable default, and ParseOptions refuses to go on without them.
// The quick mode means one run per figure and no 64000-line page.
struct Options {
    std::string filter;
    std::string ppd;
    std::string labelFilter = "/usr/lib/cups/filter/rastertolabel";
    std::string sampleDrv = "/usr/share/cups/drv/sample.drv";
    int runs = 5;
    bool quick = false;
};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "filter_bench: %s\n", message.c_str());
    std::exit(2);
}

// The status is the exit code, or 128 plus the signal number when a signal ended the child, so 137
// stands for signal 9. Zero is the one value the callers accept.
struct Measurement {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long maxRssKiB = 0;
    int status = -1;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs argv with the given standard streams; the environment gets `env` added. The child's
// rusage comes from wait4, so its max RSS is the child's own (the parent keeps little anonymous
// memory at fork time, which is the only part a child inherits into that figure).
Measurement Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& in,
                const std::string& out, const std::string& err)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        auto redirect = [](const std::string& path, int flags, int target) {
            const int fd = open(path.c_str(), flags, 0644);
            if (fd < 0 || dup2(fd, target) < 0)
                _exit(126);
            close(fd);
        };
        redirect(in, O_RDONLY, 0);
        redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
        redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
        for (const auto& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        Fail("wait4 failed");
    const auto end = std::chrono::steady_clock::now();
    Measurement m;
    m.wallSeconds = std::chrono::duration<double>(end - start).count();
    m.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    m.maxRssKiB = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

// ---- the page ---------------------------------------------------------------------------

std::string BenchDocument()
{
    // Paragraphs of label-like text with blank space between them, so the page has both data
    // lines and blank-line runs of several lengths.
    std::ostringstream text;
    for (int i = 1; i <= 140; ++i) {
        text << "Item " << i << ": PART-" << (i * 7919) % 100000 << " qty " << i % 17 << '\n';
        if (i % 3 == 0)
            text << "Lot " << i * 31 << " / shelf " << i % 9 << '\n';
        for (int blank = 0; blank < i % 5; ++blank)
            text << '\n';
    }
    return text.str();
}

struct Page {
    cups_page_header2_t header{};
    std::vector<std::vector<unsigned char>> lines;
};

std::vector<Page> ReadPages(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        Fail("cannot open " + path);
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    std::vector<Page> pages;
    Page page;
    while (cupsRasterReadHeader2(ras, &page.header)) {
        page.lines.clear();
        for (unsigned y = 0; y < page.header.cupsHeight; ++y) {
            std::vector<unsigned char> line(page.header.cupsBytesPerLine);
            if (cupsRasterReadPixels(ras, line.data(), page.header.cupsBytesPerLine) == 0)
                Fail("short page in " + path);
            page.lines.push_back(std::move(line));
        }
        pages.push_back(page);
    }
    cupsRasterClose(ras);
    close(fd);
    return pages;
}

// Writes `count` pages of `height` lines each (the lines repeated as needed) as one stream.
void WritePage(const std::string& path, cups_page_header2_t header,
               const std::vector<std::vector<unsigned char>>& lines, unsigned height, unsigned count = 1)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        Fail("cannot create " + path);
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    header.cupsHeight = height;
    header.PageSize[1] = height * 72 / header.HWResolution[1];
    for (unsigned page = 0; page < count; ++page) {
        if (!cupsRasterWriteHeader2(ras, &header))
            Fail("cannot write header to " + path);
        for (unsigned y = 0; y < height; ++y) {
            auto line = lines[y % lines.size()];
            cupsRasterWritePixels(ras, line.data(), static_cast<unsigned>(line.size()));
        }
    }
    cupsRasterClose(ras);
    close(fd);
}

// The jobs of several label pages: each page is the first label that cupsfilter made.
constexpr unsigned kJobPages[] = {1, 10, 100};

std::string JobFile(unsigned pages) { return "job-" + std::to_string(pages) + "-pages.ras"; }

struct PageInfo {
    unsigned width = 0;
    unsigned blankLines = 0; // of the 4000-line page
    unsigned labelLines = 0; // of one label page, as cupsfilter made it
};

// Makes the pages in a child process so that the parent's anonymous memory, which a forked
// child starts with and which therefore enters its max RSS, stays small for the measured runs.
PageInfo MakePages(const Options& options, const fs::path& dir, const std::vector<unsigned>& heights)
{
    {
        std::ofstream(dir / "document.txt") << BenchDocument();
    }
    const Measurement chain = Run({"cupsfilter", "-p", options.ppd, "-m", "application/vnd.cups-raster", "-o",
                                   "PageSize=Label72x100", (dir / "document.txt").string()},
                                  {}, "/dev/null", (dir / "labels.ras").string(), (dir / "cupsfilter.log").string());
    if (chain.status != 0)
        Fail("cupsfilter failed; see " + (dir / "cupsfilter.log").string());

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        Fail("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        const auto pages = ReadPages((dir / "labels.ras").string());
        if (pages.empty())
            Fail("cupsfilter made no page");
        std::vector<std::vector<unsigned char>> lines;
        for (const auto& page : pages)
            lines.insert(lines.end(), page.lines.begin(), page.lines.end());
        for (unsigned height : heights)
            WritePage((dir / ("page-" + std::to_string(height) + ".ras")).string(), pages.front().header, lines,
                      height);
        for (unsigned count : kJobPages)
            WritePage((dir / JobFile(count)).string(), pages.front().header, pages.front().lines,
                      pages.front().header.cupsHeight, count);
        PageInfo info;
        info.width = pages.front().header.cupsWidth;
        info.labelLines = pages.front().header.cupsHeight;
        for (unsigned y = 0; y < 4000; ++y) {
            const auto& line = lines[y % lines.size()];
            if (std::all_of(line.begin(), line.end(), [](unsigned char b) { return b == 0; }))
                ++info.blankLines;
        }
        if (write(pipeFds[1], &info, sizeof info) != sizeof info)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    PageInfo info;
    const bool got = read(pipeFds[0], &info, sizeof info) == sizeof info;
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("making the pages failed");
    return info;
}

// ---- the filters ------------------------------------------------------------------------

struct Filter {
    // Also the base of the log, trace and output file names in the bench folder, so the two
    // filters need different names without a slash.
    std::string name;
    std::string program;
    std::vector<std::string> env;
};

std::vector<std::string> FilterArgs(const Filter& filter)
{
    // Standard input carries the raster: five arguments, as after other filters in a job.
    return {filter.program, "1", "bench", "label", "1", ""};
}

struct Figures {
    double wallPerPage = 0; // median over the runs
    double cpuPerPage = 0;  // median over the runs
    long maxRssKiB = 0;     // largest over the runs
    long outputWrites = 0;  // write-family calls on standard output
    long allWrites = 0;     // write-family calls on any descriptor
    long outputBytes = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void CheckStatus(const Filter& filter, const Measurement& m, const fs::path& errLog)
{
    if (m.status != 0)
        Fail(filter.name + " exited with status " + std::to_string(m.status) + "; see " + errLog.string());
}

// Counts the filter's write-family system calls per descriptor from an strace log.
void CountWrites(const fs::path& trace, Figures& figures)
{
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        // "PID write(FD, ...) = N" with -f; calls split by a signal appear as "<unfinished ...>"
        // and "<... write resumed>": count the first half only.
        const auto call = line.find_first_of("abcdefghijklmnopqrstuvwxyz");
        if (call == std::string::npos || line.find("resumed>") != std::string::npos)
            continue;
        const auto paren = line.find('(', call);
        if (paren == std::string::npos)
            continue;
        const std::string name = line.substr(call, paren - call);
        if (name != "write" && name != "writev" && name != "pwrite64" && name != "pwritev" && name != "pwritev2")
            continue;
        ++figures.allWrites;
        if (line.compare(paren + 1, 2, "1,") == 0)
            ++figures.outputWrites;
    }
}

Figures Measure(const Filter& filter, const fs::path& page, const fs::path& dir, int runs)
{
    Figures figures;
    const fs::path errLog = dir / (filter.name + ".log");
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        const Measurement m = Run(FilterArgs(filter), filter.env, page.string(), "/dev/null", "/dev/null");
        if (m.status != 0) {
            Run(FilterArgs(filter), filter.env, page.string(), "/dev/null", errLog.string());
            CheckStatus(filter, m, errLog);
        }
        walls.push_back(m.wallSeconds);
        cpus.push_back(m.cpuSeconds);
        figures.maxRssKiB = std::max(figures.maxRssKiB, m.maxRssKiB);
    }
    figures.wallPerPage = Median(walls);
    figures.cpuPerPage = Median(cpus);

    const fs::path trace = dir / (filter.name + ".strace");
    const fs::path output = dir / (filter.name + ".out");
    std::vector<std::string> argv = {
        "strace", "-f",          "-qq", "-s",          "0", "-e", "trace=write,writev,pwrite64,pwritev,pwritev2",
        "-e",     "signal=none", "-o",  trace.string()};
    for (const auto& a : FilterArgs(filter))
        argv.push_back(a);
    // LeakSanitizer cannot run under ptrace; a sanitized filter still counts its writes.
    std::vector<std::string> env = filter.env;
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    const Measurement traced = Run(argv, env, page.string(), output.string(), errLog.string());
    CheckStatus(filter, traced, errLog);
    CountWrites(trace, figures);
    figures.outputBytes = static_cast<long>(fs::file_size(output));
    return figures;
}

long PeakRss(const Filter& filter, const fs::path& page, int runs)
{
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Measurement m = Run(FilterArgs(filter), filter.env, page.string(), "/dev/null", "/dev/null");
        if (m.status != 0)
            Fail(filter.name + " failed on " + page.string());
        peak = std::max(peak, m.maxRssKiB);
    }
    return peak;
}

long OwnAnonymousRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "RssAnon:" && status >> value)
            return value;
    }
    return -1;
}

std::optional<std::string> DymoPpd(const Options& options, const fs::path& dir)
{
    const fs::path out = dir / "ppd";
    const Measurement m = Run({"ppdc", "-d", out.string(), options.sampleDrv}, {}, "/dev/null",
                              (dir / "ppdc.log").string(), (dir / "ppdc.log").string());
    if (m.status != 0 || !fs::exists(out / "dymo.ppd"))
        return std::nullopt;
    return (out / "dymo.ppd").string();
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--filter")
            o.filter = value();
        else if (arg == "--ppd")
            o.ppd = value();
        else if (arg == "--label-filter")
            o.labelFilter = value();
        else if (arg == "--sample-drv")
            o.sampleDrv = value();
        else if (arg == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--quick")
            o.quick = true;
        else
            Fail("unknown argument " + arg +
                 " (use --filter F --ppd P [--label-filter F] [--sample-drv D] [--runs N] "
                 "[--quick])");
    }
    if (o.filter.empty() || o.ppd.empty())
        Fail("--filter and --ppd are required");
    if (o.quick)
        o.runs = 1;
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    char pattern[] = "/tmp/tavrin-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Fail("mkdtemp failed");
    const fs::path dir = pattern;

    constexpr unsigned kLines = 4000;
    const unsigned kSmall = 100, kLarge = 64000;
    std::vector<unsigned> heights = {kLines, kSmall};
    if (!options.quick)
        heights.push_back(kLarge);
    const PageInfo info = MakePages(options, dir, heights);
    const fs::path page = dir / ("page-" + std::to_string(kLines) + ".ras");

    const auto dymo = DymoPpd(options, dir);
    if (!dymo)
        Fail("ppdc could not make the DYMO PPD from " + options.sampleDrv);
    const Filter ours{"tavrin-portable-printer-filter", fs::absolute(options.filter).string(), {}};
    const Filter theirs{"rastertolabel", options.labelFilter, {"PPD=" + *dymo}};

    std::printf("Page: %u x %u pixels, 1 bit, %u blank lines (%.0f %%), made by cupsfilter\n", info.width, kLines,
                info.blankLines, 100.0 * info.blankLines / kLines);
    std::printf("Runs per figure: %d (times are medians, memory the largest)\n", options.runs);
    std::printf("Bench process anonymous RSS at spawn: %ld KiB (floor of the max RSS figures)\n\n",
                OwnAnonymousRssKiB());

    const Figures a = Measure(ours, page, dir, options.runs);
    const Figures b = Measure(theirs, page, dir, options.runs);

    std::printf("%-30s %32s %16s %8s\n", "", ours.name.c_str(), theirs.name.c_str(), "ratio");
    auto row = [](const char* label, double x, double y, const char* unit) {
        std::printf("%-30s %28.3f %-3s %12.3f %-3s %8.2f\n", label, x, unit, y, unit, y != 0 ? x / y : 0.0);
    };
    row("wall time per page", a.wallPerPage * 1e3, b.wallPerPage * 1e3, "ms");
    row("CPU time per page", a.cpuPerPage * 1e3, b.cpuPerPage * 1e3, "ms");
    row("peak memory (max RSS)", static_cast<double>(a.maxRssKiB) / 1024.0, static_cast<double>(b.maxRssKiB) / 1024.0,
        "MiB");
    row("write calls per line, stdout", static_cast<double>(a.outputWrites) / kLines,
        static_cast<double>(b.outputWrites) / kLines, "");
    row("write calls per line, all fds", static_cast<double>(a.allWrites) / kLines,
        static_cast<double>(b.allWrites) / kLines, "");
    row("printer output", static_cast<double>(a.outputBytes) / 1024.0, static_cast<double>(b.outputBytes) / 1024.0,
        "KiB");

    if (!options.quick) {
        const long small = PeakRss(ours, dir / ("page-" + std::to_string(kSmall) + ".ras"), options.runs);
        const long large = PeakRss(ours, dir / ("page-" + std::to_string(kLarge) + ".ras"), options.runs);
        const double growth = 100.0 * static_cast<double>(large - small) / static_cast<double>(small);
        std::printf("\nPeak memory of %s: %u lines %ld KiB, %u lines %ld KiB (%+.1f %%): %s\n", ours.name.c_str(),
                    kSmall, small, kLarge, large, growth, growth <= 10.0 ? "within 10 %" : "NOT within 10 %");
        const long theirSmall = PeakRss(theirs, dir / ("page-" + std::to_string(kSmall) + ".ras"), options.runs);
        const long theirLarge = PeakRss(theirs, dir / ("page-" + std::to_string(kLarge) + ".ras"), options.runs);
        std::printf("Peak memory of %s: %u lines %ld KiB, %u lines %ld KiB\n", theirs.name.c_str(), kSmall, theirSmall,
                    kLarge, theirLarge);

        // A job of many labels: every page is printed, and memory stays as it is for one.
        std::printf("\nJobs of %u-line label pages (%s):\n", info.labelLines, ours.name.c_str());
        long onePage = 0;
        for (unsigned count : kJobPages) {
            const fs::path job = dir / JobFile(count);
            const long peak = PeakRss(ours, job, options.runs);
            if (onePage == 0)
                onePage = peak;
            std::vector<double> walls;
            for (int i = 0; i < options.runs; ++i)
                walls.push_back(Run(FilterArgs(ours), ours.env, job.string(), "/dev/null", "/dev/null").wallSeconds);
            std::printf("  %3u-page job: peak memory %ld KiB (%+.1f %%), wall time %.1f ms (%.2f ms a page)\n", count,
                        peak, 100.0 * static_cast<double>(peak - onePage) / static_cast<double>(onePage),
                        Median(walls) * 1e3, Median(walls) * 1e3 / count);
        }
    }
    fs::remove_all(dir);
    return 0;
}
