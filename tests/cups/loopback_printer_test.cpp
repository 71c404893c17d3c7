// The loopback printer the print tests rely on: one connection is one job, byte for byte, and a
// printer that does not read holds its sender back.
#include "cups/loopback_printer.h"

#include "tools/child_process.h"
#include "tools/raster_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace tests::cups {
namespace {

using namespace std::chrono_literals;

// A connected socket to the printer (the caller closes it), or -1.
int connectTo(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes on a connection of their own; false when they could not all be sent.
bool sendJob(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& bytes)
{
    const int fd = connectTo(address, port);
    if (fd < 0)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test program. A send may take only part of the bytes, so the next one starts at sent.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return sent == bytes.size();
}

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    // Seed 1 gives 1, 32, 63 and so on. As 31 is odd, all 256 values occur before the pattern
    // repeats, so most lost or misplaced pieces show up in a comparison.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

TEST(LoopbackPrinter, KeepsEachConnectionAsOneJob)
{
    LoopbackPrinter printer;
    EXPECT_EQ(printer.deviceUri(), "socket://" + printer.address() + ":9100");
    // Tests side by side must never share an address; 127.0.0.1 is left to everything else.
    EXPECT_NE(printer.address(), "127.0.0.1");
    // Made while the first printer still listens on the same port, so the choice of address has to
    // step around it.
    LoopbackPrinter neighbour;
    EXPECT_NE(neighbour.address(), printer.address());

    // 3 MiB needs at least 48 reads of the printer's 64 KiB buffer, the empty job shows that a
    // connection without bytes still counts, and the short one must not run into its neighbours.
    // They are sent one after another, so the index in sent is the job's index.
    const std::vector<std::vector<std::uint8_t>> sent{pattern(3 << 20, 1), {}, pattern(10, 2)};
    for (const auto& job : sent)
        ASSERT_TRUE(sendJob(printer.address(), printer.port(), job));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto job = printer.waitForJob(i, 10s);
        ASSERT_TRUE(job) << "job " << i;
        EXPECT_TRUE(job->complete);
        EXPECT_EQ(job->bytes, sent[i]) << "job " << i;
    }
    EXPECT_EQ(printer.jobs().size(), sent.size());
    // This index is one past the last job, so the wait runs to its time-out and shows that no
    // further connection was counted.
    EXPECT_FALSE(printer.waitForJob(sent.size(), 100ms));
}

TEST(LoopbackPrinter, PrinterThatDoesNotReadHoldsTheSenderBack)
{
    LoopbackPrinter printer(std::nullopt, LoopbackPrinter::rawPort, 4096);
    printer.setReading(false);
    const int fd = connectTo(printer.address(), printer.port());
    ASSERT_GE(fd, 0);
    // connect can succeed before the printer's thread has accepted, and jobs().at(0) below would
    // throw without a job.
    ASSERT_TRUE(printer.waitForConnections(1, 5s));

    // Without a reader the sender's buffers fill and a non-blocking send gives up.
    const auto bytes = pattern(8 << 20, 3);
    std::size_t sent = 0;
    for (;;) {
        // MSG_DONTWAIT is needed because a blocking send would hang here for good: reading is
        // switched on only after this loop.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(errno, EAGAIN);
    // Had all 8 MiB been taken, the next send of zero bytes would have ended the loop as well;
    // this tells the two endings apart.
    EXPECT_LT(sent, bytes.size());
    EXPECT_TRUE(printer.jobs().at(0).bytes.empty());

    printer.setReading(true);
    ::close(fd);
    const auto job = printer.waitForJob(0, 10s);
    ASSERT_TRUE(job);
    // Closing the socket still lets the queued bytes through, so the job holds exactly the part
    // that send accepted, not the whole pattern.
    EXPECT_EQ(job->bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(sent)));
}

TEST(LoopbackPrinterProgram, SavesEachJobAsAFile)
{
    char folder[] = "/tmp/tloopback-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path output(folder);
    tools::ChildProcess program({TAVRIN_LOOPBACK_PRINTER, "--output", output.string(), "--jobs", "2"});
    // Waits for the end of the line, so that the address matched below is not cut short, and for
    // the program to be listening before the first job is sent.
    ASSERT_TRUE(program.waitForStderr("\n", 10s)) << program.err();
    std::smatch listening;
    const std::string firstLine = program.err();
    ASSERT_TRUE(std::regex_search(firstLine, listening, std::regex("listening on ([0-9.]+):9100"))) << firstLine;

    const auto first = pattern(70000, 4);
    const auto second = pattern(5, 5);
    ASSERT_TRUE(sendJob(listening[1], 9100, first));
    // This line is printed after the file has been written, so the first job is on disk before the
    // second is sent.
    ASSERT_TRUE(program.waitForStderr("job 1:", 10s)) << program.err();
    ASSERT_TRUE(sendJob(listening[1], 9100, second));
    // No signal is needed: with --jobs 2 the program ends by itself after the second file.
    const tools::ProcessResult result = program.finish(10s);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(tools::readFileBytes(output / "job-001.bin"), first);
    EXPECT_EQ(tools::readFileBytes(output / "job-002.bin"), second);
    std::filesystem::remove_all(output);
}

} // namespace
} // namespace tests::cups
