// tavrin-loopback-printer: a raw socket printer on a loopback address that saves each
// connection's bytes as one job file, for trying a queue by hand:
//
//   tavrin-loopback-printer --address 127.0.0.9 --output /tmp/jobs [--port 9100] [--jobs N]
//
// It reports on standard error: "listening on ADDRESS:PORT" once it accepts connections, then
// one line per job ("job 1: 1234 bytes -> /tmp/jobs/job-001.bin"). It ends after N jobs or on
// SIGINT or SIGTERM. Without --address it picks a free one of 127.0.0.0/8.
#include "cups/loopback_printer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

int usage(const char* program)
{
    std::cerr << "usage: " << program << " [--address 127.X.Y.Z] [--port N] --output DIR [--jobs N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> address;
    unsigned long port = tests::cups::LoopbackPrinter::rawPort;
    std::filesystem::path output;
    unsigned long jobLimit = 0; // 0: until a signal
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (option == "--address") {
            address = value;
        } else if (option == "--port") {
            port = std::strtoul(value, &end, 10);
            if (*end != '\0' || port == 0 || port > 65535)
                return usage(argv[0]);
        } else if (option == "--output") {
            output = value;
        } else if (option == "--jobs") {
            jobLimit = std::strtoul(value, &end, 10);
            if (*end != '\0')
                return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (argc % 2 != 1 || output.empty())
        return usage(argv[0]);

    // The signals are taken by sigtimedwait below, never by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        std::filesystem::create_directories(output);
        tests::cups::LoopbackPrinter printer(address, static_cast<std::uint16_t>(port));
        std::cerr << "listening on " << printer.address() << ":" << printer.port() << std::endl;
        const timespec poll{0, 100'000'000};
        for (std::size_t saved = 0; jobLimit == 0 || saved < jobLimit;) {
            if (const auto job = printer.waitForJob(saved, std::chrono::milliseconds(100))) {
                char name[32];
                std::snprintf(name, sizeof name, "job-%03zu.bin", saved + 1);
                const auto path = output / name;
                std::ofstream file(path, std::ios::binary);
                file.write(reinterpret_cast<const char*>(job->bytes.data()),
                           static_cast<std::streamsize>(job->bytes.size()));
                if (!file.flush()) {
                    std::cerr << "cannot write " << path << "\n";
                    return 1;
                }
                ++saved;
                std::cerr << "job " << saved << ": " << job->bytes.size() << " bytes -> " << path.string() << std::endl;
            } else if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
                break;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
