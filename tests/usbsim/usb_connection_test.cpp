// The installer's awaited hold on the printer, against the simulated printer: it closes the
// printer once on every path, the destructor included, gives every device file back, and
// keeps detection probes out while it is open, without holding a thread while they wait.

#include "device/usb_connection.h"

#include "device/printer_detector_helper.h"
#include "usbsim/usb_simulator.h"

#include <QCoreApplication>
#include <QFuture>
#include <QTest>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tests::usbsim {

namespace {

// Runs `task` to its end on the event loop and gives its value.
template <typename T>
T await(QCoro::Task<T> task)
{
    // An optional leaves T free of any need for a default constructor; it stays empty until the
    // awaited task has produced its value.
    std::optional<T> value;
    bool done = false;
    // The captures live in the lambda object, not in the coroutine's frame, so `run`, `value` and
    // `done` must outlast the coroutine. The task itself comes in as a parameter, which the frame
    // does keep.
    auto run = [&](QCoro::Task<T> awaited) -> QCoro::Task<> {
        value.emplace(co_await awaited);
        done = true;
    };
    run(std::move(task));
    // The wait runs the event loop for up to 20 seconds. Going on after a timeout would leave a
    // suspended coroutine that later writes to dead locals, hence the end of the process.
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qFatal("an exchange never ended");
    return std::move(*value);
}

// The same wait for a task without a value, since there is no optional of void to fill.
void await(QCoro::Task<> task)
{
    bool done = false;
    auto run = [&](QCoro::Task<> awaited) -> QCoro::Task<> {
        co_await awaited;
        done = true;
    };
    run(std::move(task));
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qFatal("an exchange never ended");
}

} // namespace

class UsbConnectionTest : public QObject {
    Q_OBJECT
public:
    explicit UsbConnectionTest(UsbSimulator& simulator) : simulator_(simulator) {}

private:
    // Every device file closed and the interface free again (umockdev reports closes late).
    bool allReleased(PrinterId printer) const
    {
        // The wait comes first: the simulator drops a closed file's claim under the same lock that
        // lowers the count, so at zero the claim can be read once.
        return QTest::qWaitFor([&] { return simulator_.openFiles(printer) == 0; }, 3000) &&
               !simulator_.interfaceState(printer).claimed;
    }

    // A detection probe that finishes promptly: nobody holds the printer's turn.
    static bool turnIsFree()
    {
        QFuture<installer::device::PrinterDetection> probe = installer::device::PrinterDetectorHelper::detectPrinter();
        return QTest::qWaitFor([&] { return probe.isFinished(); }, 3000);
    }

    UsbSimulator& simulator_;
    std::optional<PrinterId> printer_;

private slots:
    void cleanup()
    {
        // Runs after each test, also one that a failed check left early, so the next test starts
        // without a printer.
        if (printer_)
            simulator_.removePrinter(*printer_);
        printer_.reset();
    }

    void noPrinterGivesNothingAndTheTurnBack()
    {
        QVERIFY(!await(installer::device::UsbConnection::open()).has_value());
        QVERIFY(turnIsFree());
    }

    void closeEndsTheConnectionOnce()
    {
        printer_ = simulator_.addPrinter();
        std::optional<installer::device::UsbConnection> connection = await(installer::device::UsbConnection::open());
        QVERIFY(connection && connection->isOpen());
        QCOMPARE(simulator_.openFiles(*printer_), 1);
        const std::optional<QString> reply = await(connection->queryNetworkSettings());
        QCOMPARE(reply, std::optional<QString>(
                            QString::fromStdString(UsbSimulator::settingsLine(simulator_.network(*printer_)))));

        await(connection->close());
        QVERIFY(!connection->isOpen());
        await(connection->close()); // does nothing
        QCOMPARE(await(connection->queryNetworkSettings()), std::optional<QString>());
        QCOMPARE(await(connection->sendNetworkConfig(QStringLiteral("Lab"), {}, true, {}, {}, {})), -1);
        connection.reset();
        QVERIFY(allReleased(*printer_));
        QCOMPARE(simulator_.interfaceState(*printer_).claims, 1);
        QCOMPARE(simulator_.queriesReceived(*printer_), 1);
        QVERIFY(simulator_.settingsWrites(*printer_).empty());
        QVERIFY(turnIsFree());
    }

    void destructorClosesWhenTheOwnerDidNot()
    {
        printer_ = simulator_.addPrinter();
        {
            std::optional<installer::device::UsbConnection> connection =
                await(installer::device::UsbConnection::open());
            QVERIFY(connection);
        }
        QVERIFY(allReleased(*printer_));
        QVERIFY(turnIsFree());
    }

    void movedConnectionIsClosedByItsNewOwnerOnly()
    {
        printer_ = simulator_.addPrinter();
        std::optional<installer::device::UsbConnection> first = await(installer::device::UsbConnection::open());
        QVERIFY(first);
        std::optional<installer::device::UsbConnection> second(std::move(*first));
        first.reset(); // the moved-from owner closes nothing
        QTest::qWait(50);
        QVERIFY(second->isOpen());
        QVERIFY(await(second->queryNetworkSettings()).has_value());
        second.reset();
        QVERIFY(allReleased(*printer_));
        QVERIFY(turnIsFree());
    }

    void probeWaitsWhileTheConnectionIsOpen()
    {
        printer_ = simulator_.addPrinter();
        std::optional<installer::device::UsbConnection> connection = await(installer::device::UsbConnection::open());
        QVERIFY(connection);
        QFuture<installer::device::PrinterDetection> probe = installer::device::PrinterDetectorHelper::detectPrinter();
        QTest::qWait(300);
        QVERIFY(!probe.isFinished());
        QCOMPARE(simulator_.openFiles(*printer_), 1);
        await(connection->close());
        QVERIFY(QTest::qWaitFor([&] { return probe.isFinished(); }, 3000));
        QCOMPARE(probe.result().status, installer::device::PrinterDetectionStatus::connected);
        QCOMPARE(simulator_.interfaceState(*printer_).claims, 2);
        QVERIFY(allReleased(*printer_));
    }

    // The installation's open and a probe wait for the turn while the network set-up still
    // holds it: they hold no thread meanwhile, so the holder's exchanges and its close still
    // run, and then each gets the turn in the order asked.
    void waitingForTheTurnHoldsNoThread()
    {
        printer_ = simulator_.addPrinter();
        std::optional<installer::device::UsbConnection> first = await(installer::device::UsbConnection::open());
        QVERIFY(first);
        std::optional<installer::device::UsbConnection> second;
        bool secondOpened = false;
        auto openSecond = [&]() -> QCoro::Task<> {
            second = co_await installer::device::UsbConnection::open();
            secondOpened = true;
        };
        openSecond();
        QFuture<installer::device::PrinterDetection> probe = installer::device::PrinterDetectorHelper::detectPrinter();

        QVERIFY(await(first->queryNetworkSettings()).has_value());
        await(first->close());
        QVERIFY(QTest::qWaitFor([&] { return secondOpened; }, 5000));
        QVERIFY(second && second->isOpen());
        QTest::qWait(100);
        QVERIFY(!probe.isFinished());
        await(second->close());
        QVERIFY(QTest::qWaitFor([&] { return probe.isFinished(); }, 5000));
        QCOMPARE(probe.result().status, installer::device::PrinterDetectionStatus::connected);
        QCOMPARE(simulator_.interfaceState(*printer_).claims, 3);
        QVERIFY(allReleased(*printer_));
    }
};

} // namespace tests::usbsim

int main(int argc, char* argv[])
{
    using namespace tests::usbsim;
    UsbSimulator::requireOrSkip();
    QCoreApplication application(argc, argv);
    // As on a machine with one CPU: work that blocked a pool thread would hold up all of it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    UsbSimulator simulator;
    UsbConnectionTest test(simulator);
    return QTest::qExec(&test, argc, argv);
}

#include "usb_connection_test.moc"
