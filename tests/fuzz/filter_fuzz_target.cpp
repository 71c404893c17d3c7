// Fuzz target over the filter's whole input road: Main opens the input as a job's sixth
// argument, reads the sync word, then for every page its header, settings and page loop
// (version 2 decoding included), and closes the job.
//
// The commands (fd 1) and the log (fd 2) must not reach a terminal: the libFuzzer build asks
// libFuzzer to send both to /dev/null (keeping its own reports), the replay driver does the same
// itself before it calls this function.

#include "program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// One memory file for the whole run, rewritten for every input and opened by Main through its
// /proc path like any file a job names.
int InputFile()
{
    static const int fd = [] {
        const int created = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (created < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return created;
    }();
    return fd;
}

// The lowest free descriptor number: Main must give back the descriptor it opened.
int LowestFreeDescriptor()
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    return fd;
}

} // namespace

#ifdef TAVRIN_LIBFUZZER
// Adds -close_fd_mask=3 in front of the user's flags (a flag given later still wins): libFuzzer
// then points fds 1 and 2 at /dev/null and keeps its own output and the sanitizers' reports on a
// copy of the original standard error.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char quiet[] = "-close_fd_mask=3";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, quiet);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = InputFile();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::perror("writing the fuzz input");
        std::abort();
    }

    const int freeBefore = LowestFreeDescriptor();
    const std::int32_t status = Program::Main({"1", "fuzz", "fuzz-input", "1", "", path});

    if (status != 0 && status != 1) {
        std::fprintf(stderr, "Main returned %d, not an exit status of the filter\n", status);
        std::abort();
    }
    if (LowestFreeDescriptor() != freeBefore) {
        std::fprintf(stderr, "Main left a descriptor open\n");
        std::abort();
    }
    return 0;
}
