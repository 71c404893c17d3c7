// How long one detection probe takes against no printer, an answering one and a silent one.
// Run it by hand for figures (median of the repetitions), e.g.
//   run_on_simulated_bus.sh detection_benchmark --benchmark_repetitions=30
// The printer that never completes a read costs five real 5-second time-outs per probe and
// runs only when asked for: --benchmark_filter=NeverAnswering.

#include "device/printer_detector_helper.h"
#include "usbsim/usb_simulator.h"

#include <benchmark/benchmark.h>

namespace tests::usbsim {

namespace {

enum class Printer { none, answering, emptyReads, neverAnswering };

void probe(benchmark::State& state, Printer kind)
{
    UsbSimulator sim;
    if (kind != Printer::none) {
        PrinterConfig config;
        config.behaviour.answersQuery = kind == Printer::answering;
        config.behaviour.idleReads = kind == Printer::neverAnswering ? IdleReads::never : IdleReads::zeroLength;
        sim.addPrinter(config);
    }
    const installer::device::PrinterDetectionStatus expected =
        kind == Printer::none        ? installer::device::PrinterDetectionStatus::notDetected
        : kind == Printer::answering ? installer::device::PrinterDetectionStatus::connected
                                     : installer::device::PrinterDetectionStatus::offline;
    for (auto _ : state) {
        const installer::device::PrinterDetectionStatus status =
            installer::device::PrinterDetectorHelper::detectPrinter().result().status;
        if (status != expected)
            state.SkipWithError("unexpected detection status");
    }
}

} // namespace

BENCHMARK_CAPTURE(probe, NoPrinter, Printer::none)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, Answering, Printer::answering)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, SilentEmptyReads, Printer::emptyReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(probe, NeverAnswering, Printer::neverAnswering)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace tests::usbsim

int main(int argc, char** argv)
{
    using namespace tests::usbsim;
    tests::usbsim::UsbSimulator::requireOrSkip();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
