// The completion page without a print queue: the paper-size and offset tables, its two states,
// the offset options it saves (with a stand-in for lpoptions) and Finish. No scheduler answers
// here (the test's environment names none), so the page finds no printer and offers the
// default sizes.

#include "app/step5_view.h"
#include "app/tests/desktop_checks.h"
#include "app/tests/view_test_support.h"
#include "look/theme.h"
#include "platform/tests/captured_output.h"
#include "system/printer_options.h"
#include "system/tests/stand_in_lpoptions.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <signal.h>

namespace installer::app {

using PaperSizeInfo = Step5View::PaperSizeInfo;

namespace {

// The spaces matter: the tests expect the queue name Front_Desk_Printer in the tool's arguments,
// with underscores in their place.
const QString displayName = QStringLiteral("Front Desk Printer");
constexpr int loadTimeoutMs = 10000;

// Reduces a list to its ids, keeping order and duplicates, so that one comparison checks all three
// and a failure prints readable names.
QStringList ids(const QList<PaperSizeInfo>& sizes)
{
    QStringList result;
    for (const PaperSizeInfo& paper : sizes)
        result.append(paper.id);
    return result;
}

// A stand-in for the options tool whose setting never ends (a listing ends at once).
struct HangingLpoptions {
    // Members are built in the order of declaration: the folder first, then the path inside it,
    // then the script that has the path written into it. Reordering them would use a member before
    // it exists.
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // The third argument tells the two calls apart: -o for a setting, -l for a listing. The shell
    // writes its own process id and then becomes sleep through exec, so the id in the file is that
    // of the process left running.
    const system::StandInLpoptions tool{
        QStringLiteral("[ \"$3\" = -o ] && { echo $$ > '%1'; exec sleep 60; }; exit 0").arg(pidFile)};

    // A setting has started and is still running.
    bool running() const
    {
        QFile file(pidFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // A file that is still empty converts to 0. That must not reach kill, where 0 stands for
        // the caller's whole process group and would make the tool look alive.
        const pid_t pid = file.readAll().trimmed().toInt();
        // Signal 0 delivers nothing and just asks whether the process exists. One that has ended
        // but has not been waited for still counts as existing, so a false result means it was
        // also reaped.
        return pid > 0 && ::kill(pid, 0) == 0;
    }
};

QStringList itemTexts(const QComboBox& picker)
{
    QStringList texts;
    for (int i = 0; i < picker.count(); ++i)
        texts.append(picker.itemText(i));
    return texts;
}

// The page as most tests use it, with no functions replaced, plus lookups for its parts. The
// lookups dereference what they find, so each may be called only while its widget exists.
struct Page {
    Step5View view{[]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName};

    QComboBox& picker(const char* accessibleName) const
    {
        for (QComboBox* candidate : view.findChildren<QComboBox*>()) {
            if (candidate->accessibleName() == QLatin1String(accessibleName))
                return *candidate;
        }
        // Does not return: the message ends the whole test program, which is why no value follows
        // for a name that matches no picker.
        qFatal("no picker %s", accessibleName);
    }
    QWidget& loadingRow() const { return *view.findChild<QLabel*>(QStringLiteral("loadingText"))->parentWidget(); }
    // Valid once loading is over. Before that button() finds no such button and gives null, as
    // loadsThenOffersTheSizesWithoutAQueue checks, and the dereference would be invalid.
    QPushButton& printButton() const { return *button(view, QStringLiteral("Print Test Page")); }
    QLabel& offsetFailure() const { return *view.findChild<QLabel*>(QStringLiteral("offsetFailure")); }
    // Turns the event loop until the opening task has stopped loading. False means it was still
    // loading after ten seconds, so callers have to check the result.
    bool showAndLoad()
    {
        view.show();
        return QTest::qWaitFor([this] { return !view.isLoadingPaperSizes(); }, loadTimeoutMs);
    }
};

} // namespace

// Qt Test calls each private slot in turn, and a slot with a partner named _data once per row of
// it. The class needs moc although it is defined in a .cpp file, hence the .moc include at the
// end.
class CompletionPageTest : public QObject {
    Q_OBJECT
private slots:
    // The opening task fails after its first wait: logged, the page says so, stops loading and
    // offers the known sizes for another try.
    void openingTaskThatFailsSaysSo()
    {
        // Created ahead of the page so that the line logged by the failing task falls inside the
        // capture.
        const platform::CapturedOutput output;
        Step5View view([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName, nullptr,
                       {.findPrinter = [](const QString&, const QString&) {
                           return failingAfterItsFirstWait<system::PrinterLookup>("the scheduler went away");
                       }});
        view.show();
        // Polls while the event loop runs: the failure comes after the task's first wait, so it
        // cannot be there yet when show() returns.
        QTRY_COMPARE(view.printStatus(), QStringLiteral("Could not print the test label: the scheduler went away"));
        QCOMPARE(labelText(view, QStringLiteral("printFailure")), view.printStatus());
        QVERIFY(view.findChild<QLabel*>(QStringLiteral("printFailure"))->isVisible());
        QVERIFY(output.lines().contains(
            QStringLiteral("The completion page's test print failed: the scheduler went away")));
        QVERIFY(!view.isLoadingPaperSizes());
        QCOMPARE(ids(view.paperSizes()), ids(Step5View::defaultPaperSizes()));
        QVERIFY(button(view, QStringLiteral("Print Test Page"))->isEnabled());
    }

    // An offset change fails after its first wait: logged, the page says why and the picker
    // shows the value the queue holds again, and a later change is saved as usual.
    void offsetChangeThatFailsSaysSo()
    {
        const platform::CapturedOutput output;
        const system::StandInLpoptions lpoptions(system::StandInLpoptions::keepingOffsets());
        // Counted by reference from the lambda that the page keeps, so it is declared before the
        // page and outlives it.
        int setterCalls = 0;
        Step5View view([]() -> QCoro::Task<> { co_return; }, QStringLiteral("usb"), displayName, nullptr,
                       {.setOption = [&setterCalls](QString queue, QString option, QString value) {
                           if (++setterCalls == 1)
                               return failingAfterItsFirstWait<system::OptionSetting>("lpoptions vanished");
                           return system::applyPrinterOption(queue, option, value);
                       }});
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return !view.isLoadingPaperSizes(); }, loadTimeoutMs));
        auto* failure = view.findChild<QLabel*>(QStringLiteral("offsetFailure"));
        view.setVerticalOffset(3);
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("Could not save the vertical offset: lpoptions vanished"));
        QCOMPARE(view.verticalOffset(), 0);
        QVERIFY(
            output.lines().contains(QStringLiteral("The completion page's offset change failed: lpoptions vanished")));
        view.setVerticalOffset(2);
        QTRY_VERIFY(!failure->isVisible());
        QCOMPARE(view.verticalOffset(), 2);
        // One entry, although two changes were made: the 3 failed before reaching the tool, and
        // the 2 was saved.
        QCOMPARE(lpoptions.kept(), QStringList({"VerticalOffset=OffsetPlus2"}));
    }

    // Sizes are whole points at 72 to the inch: 72 mm is 204.09 and becomes 204, 25 mm is 70.87
    // and becomes 71. A name outside the table gets 204 x 142, so A4 is not given its real size
    // here. Its label is worked out from those points and cut to whole millimetres: 204 points are
    // 71.97 mm and show as 71.
    void paperSizeByName_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("72 x 25") << "Label72x25" << QSizeF(204, 71) << "72mm x 25mm Label";
        QTest::newRow("72 x 50") << "Label72x50" << QSizeF(204, 142) << "72mm x 50mm Label";
        QTest::newRow("72 x 75") << "Label72x75" << QSizeF(204, 213) << "72mm x 75mm Label";
        QTest::newRow("72 x 100") << "Label72x100" << QSizeF(204, 283) << "72mm x 100mm Label";
        QTest::newRow("Custom") << "Custom" << QSizeF(204, 142) << "Custom Size";
        QTest::newRow("A4") << "A4" << QSizeF(204, 142) << "71mm x 50mm (A4)";
        QTest::newRow("begins with Custom") << "CustomLong" << QSizeF(204, 142) << "71mm x 50mm (CustomLong)";
        QTest::newRow("case counts") << "label72x25" << QSizeF(204, 142) << "71mm x 50mm (label72x25)";
    }
    void paperSizeByName()
    {
        QFETCH(QString, keyword);
        QFETCH(QSizeF, size);
        // Hides the printer name of the same spelling above; in this slot it is the label expected
        // for the paper.
        QFETCH(QString, displayName);
        QCOMPARE(Step5View::paperSize(keyword), size);
        QCOMPARE(Step5View::paperDisplayName(keyword, size), displayName);
    }

    void millimetresComeFromTheGivenSize()
    {
        // Millimetres are cut off, not rounded: 283.46 points are 99.998 mm and give 99, while
        // 70.87 points are just over 25 mm and give 25.
        QCOMPARE(Step5View::paperDisplayName(QStringLiteral("Long"), QSizeF(283.46, 70.87)),
                 QStringLiteral("99mm x 25mm (Long)"));
        // A known keyword has a fixed label. The size of 1 x 1 would otherwise show up as 0mm x
        // 0mm.
        QCOMPARE(Step5View::paperDisplayName(QStringLiteral("Label72x25"), QSizeF(1, 1)),
                 QStringLiteral("72mm x 25mm Label"));
    }

    void defaultListHoldsTheFourLabels()
    {
        const QList<PaperSizeInfo> sizes = Step5View::defaultPaperSizes();
        QCOMPARE(ids(sizes), QStringList({"Label72x25", "Label72x50", "Label72x75", "Label72x100"}));
        // The three other fields must agree with the static lookups, so a change to the table
        // cannot leave the default list behind.
        for (const PaperSizeInfo& paper : sizes) {
            QCOMPARE(paper.paperName, paper.id);
            QCOMPARE(paper.size, Step5View::paperSize(paper.id));
            QCOMPARE(paper.displayName, Step5View::paperDisplayName(paper.id, paper.size));
        }
    }

    void paperSizesFromTheQueuesListing_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("expected");
        // The star marks the queue's current choice and is not part of the name. Custom is
        // dropped, while the repeated Label72x50 stays, so three ids come out of four entries. The
        // Resolution line must not be taken for sizes.
        QTest::newRow("queue's sizes, in its order")
            << "echo 'Resolution/Resolution: *203dpi'; echo 'PageSize/Media Size: Label72x50 *A4 Custom Label72x50'"
            << QStringList({"Label72x50", "A4", "Label72x50"});
        QTest::newRow("no page-size line")
            << "echo 'lpoptions: Unknown printer or class.' >&2; exit 1" << ids(Step5View::defaultPaperSizes());
        // Dropping Custom leaves nothing to offer, which counts the same as a listing without
        // sizes.
        QTest::newRow("only Custom") << "echo 'PageSize/Media Size: *Custom'" << ids(Step5View::defaultPaperSizes());
    }
    void paperSizesFromTheQueuesListing()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, expected);
        const system::StandInLpoptions lpoptions(tool);
        Step5View page({}, QStringLiteral("usb"), displayName);
        // Called directly on a page that is not shown, so no opening task adds runs of its own.
        // waitFor keeps an event loop going until the list is there.
        const QList<PaperSizeInfo> sizes = QCoro::waitFor(page.getPaperSizesFromCUPS());
        QCOMPARE(ids(sizes), expected);
        // The queue installed under the display name, not the default one.
        QCOMPARE(lpoptions.runs(), QStringList{QStringLiteral("-p|Front_Desk_Printer|-l|")});
        // A4 is second in the one row that has it. The check ties the label to the fallback size
        // of 204 x 142 points.
        if (expected.contains(QStringLiteral("A4")))
            QCOMPARE(sizes[1].displayName, QStringLiteral("71mm x 50mm (A4)"));
    }

    void aToolThatCannotStartGivesTheDefaults()
    {
        // The program path is shared by the whole process, not held by the page, so it has to be
        // put back for the tests that follow.
        system::replaceLpoptionsProgram(QStringLiteral("/nonexistent/lpoptions"));
        Step5View page({}, QStringLiteral("usb"), displayName);
        const QList<PaperSizeInfo> sizes = QCoro::waitFor(page.getPaperSizesFromCUPS());
        // Restored before the comparison, because a failing QCOMPARE returns from the slot at once
        // and would skip anything after it.
        system::replaceLpoptionsProgram(QStringLiteral("/usr/bin/lpoptions"));
        QCOMPARE(sizes, Step5View::defaultPaperSizes());
    }

    void offsetKeywords_data()
    {
        QTest::addColumn<int>("millimetres");
        QTest::addColumn<QString>("keyword");
        const char* const keywords[] = {"OffsetMinus5", "OffsetMinus4", "OffsetMinus3", "OffsetMinus2",
                                        "OffsetMinus1", "Offset0",      "OffsetPlus1",  "OffsetPlus2",
                                        "OffsetPlus3",  "OffsetPlus4",  "OffsetPlus5"};
        // Adding 5 turns the offset into an index: -5 reads entry 0, 0 reads entry 5 (Offset0) and
        // 5 reads entry 10, the last.
        for (int mm = -5; mm <= 5; ++mm)
            QTest::addRow("%d", mm) << mm << keywords[mm + 5];
        // One step beyond either end falls back to no offset instead of to the nearest keyword.
        QTest::newRow("6") << 6 << "Offset0";
        QTest::newRow("-6") << -6 << "Offset0";
    }
    void offsetKeywords()
    {
        QFETCH(int, millimetres);
        QFETCH(QString, keyword);
        QCOMPARE(Step5View::offsetKeyword(millimetres), keyword);
    }

    void bothPickersOfferElevenOffsetsFromZero()
    {
        const QStringList labels{"-5 mm", "-4 mm", "-3 mm", "-2 mm", "-1 mm", "0 mm",
                                 "1 mm",  "2 mm",  "3 mm",  "4 mm",  "5 mm"};
        Page page;
        for (const char* name : {"Horizontal Offset", "Vertical Offset"}) {
            QCOMPARE(itemTexts(page.picker(name)), labels);
            QCOMPARE(page.picker(name).currentText(), QStringLiteral("0 mm"));
        }
    }

    void loadsThenOffersTheSizesWithoutAQueue()
    {
        // Nothing is expected to run it. It is here to record a call, should the page ask for
        // sizes without having found a printer.
        const system::StandInLpoptions lpoptions;
        Page page;
        QVERIFY(page.view.isLoadingPaperSizes());
        // The page has not been shown yet, so isVisible() would be false for anything in it.
        // isVisibleTo() asks whether the row would appear once the page does.
        QVERIFY(page.loadingRow().isVisibleTo(&page.view));
        QVERIFY(!button(page.view, QStringLiteral("Print Test Page")));
        // The offsets do not depend on the paper sizes, so they can be changed while those are
        // still loading.
        QVERIFY(page.picker("Horizontal Offset").isEnabled());
        QVERIFY(page.picker("Vertical Offset").isEnabled());

        QVERIFY(page.showAndLoad());
        QVERIFY(!page.loadingRow().isVisible());
        QCOMPARE(itemTexts(page.picker("Paper Size")),
                 QStringList({"72mm x 25mm Label", "72mm x 50mm Label", "72mm x 75mm Label", "72mm x 100mm Label"}));
        QCOMPARE(page.view.selectedPaperSize(), QStringLiteral("Label72x25"));
        QCOMPARE(page.picker("Paper Size").currentData().toString(), QStringLiteral("Label72x25"));
        QVERIFY(page.printButton().isEnabled());
        // No printer of that name: the sizes are not asked for, the found name stays empty.
        QVERIFY(lpoptions.runs().isEmpty());
        // The banner below uses the name given to the constructor, whereas this one is filled from
        // the queue that was found. Here the two differ.
        QVERIFY(page.view.printerDisplayName().isEmpty());
        QCOMPARE(labelText(page.view, QStringLiteral("successBanner")),
                 QStringLiteral("Printer 'Front Desk Printer' has been successfully installed."));

        // The user's pick is what the next test page uses.
        page.picker("Paper Size").setFocus();
        // One key press moves from the first entry, 72 x 25, to the second, 72 x 50.
        QTest::keyClick(&page.picker("Paper Size"), Qt::Key_Down);
        QCOMPARE(page.view.selectedPaperSize(), QStringLiteral("Label72x50"));
    }

    void pickerAndButtonFollowTheList()
    {
        Page page;
        QVERIFY(page.showAndLoad());
        // With no sizes there is nothing to pick or print, so both controls are off.
        page.view.showPaperSizes({}, {});
        QVERIFY(!page.picker("Paper Size").isEnabled());
        QVERIFY(!page.printButton().isEnabled());
        // Sizes without a selection: the picker has to be usable to make one, but the button stays
        // off until a paper is chosen.
        page.view.showPaperSizes(Step5View::defaultPaperSizes(), {});
        QVERIFY(page.picker("Paper Size").isEnabled());
        QVERIFY(!page.printButton().isEnabled());
    }

    void aLongNameWrapsWhole()
    {
        // 120 wide letters without a space give ordinary word wrapping no place to break the line.
        const QString name(120, QLatin1Char('W'));
        Step5View page({}, QStringLiteral("wifi"), QStringLiteral("Warehouse %1 printer").arg(name));
        page.show();
        // The label's rectangle is measured below, so the window has to be laid out and on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* banner = page.findChild<QLabel*>(QStringLiteral("successBanner"));
        // The banner's text carries zero-width spaces (U+200B), which allow breaks inside a long
        // word. They are taken out of a copy before looking for the name; the measurement below
        // uses the text with them.
        QVERIFY(QString(banner->text()).remove(QChar(0x200B)).contains(name));
        // Laid out as the label lays it out, the whole text fits inside it: no end is cut off.
        const QRect inside = banner->contentsRect();
        // boundingRect wraps the text within the given rectangle but returns the room it really
        // needs, which can be larger. Comparing the two therefore shows whether any line sticks
        // out at the side or at the foot.
        const QRect needed =
            banner->fontMetrics().boundingRect(inside, Qt::TextWordWrap | int(banner->alignment()), banner->text());
        QVERIFY2(needed.width() <= inside.width() && needed.height() <= inside.height(),
                 qPrintable(QStringLiteral("%1 x %2 needed in %3 x %4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(inside.width())
                                .arg(inside.height())));
    }

    void aNameWithMarkupIsShownAsTyped()
    {
        // A label that took this for rich text would show Front in bold and lose the tags.
        Step5View page({}, QStringLiteral("usb"), QStringLiteral("<b>Front</b> Desk"));
        page.show();
        QCOMPARE(accessibleText(*page.findChild<QLabel*>(QStringLiteral("successBanner"))),
                 QStringLiteral("Printer '<b>Front</b> Desk' has been successfully installed."));
    }

    void offsetChangesSaveTheQueueOption()
    {
        const system::StandInLpoptions lpoptions(system::StandInLpoptions::keepingOffsets());
        Page page;
        QVERIFY(page.showAndLoad());
        // Leaves time for an unwanted run to show up, since the check that follows is that nothing
        // happened.
        QTest::qWait(100);
        QCOMPARE(lpoptions.runs(), QStringList()); // nothing on the first showing

        // Setting the value already shown starts no run. If it did, the first entry recorded below
        // would be OffsetZero's own setting instead of the one for -3.
        page.view.setHorizontalOffset(0); // unchanged
        page.view.setHorizontalOffset(-3);
        // The setting, then the queue read back.
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 2; }, 5000));
        QCOMPARE(lpoptions.runs(),
                 QStringList({"-p|Front_Desk_Printer|-o|HorizontalOffset=OffsetMinus3|", "-p|Front_Desk_Printer|-l|"}));
        // A run is recorded when it starts, so the count of two does not mean that the listing has
        // been read. The pause lets its answer reach the picker before the check.
        QTest::qWait(100);
        QCOMPARE(page.picker("Horizontal Offset").currentText(), QStringLiteral("-3 mm"));
        QVERIFY(!page.offsetFailure().isVisible());

        page.view.setVerticalOffset(5);
        // Each change adds two runs, the setting and the reading back, so the totals go 2, 4, 6,
        // 8. Waiting for each pair keeps the changes apart; overlapping ones share one reading
        // back, as quickChangesRunSideBySide shows.
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 4; }, 5000));
        page.view.setVerticalOffset(0);
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 6; }, 5000));
        // Goes past the pickers, which cannot offer 6. The value is out of range and is saved as
        // Offset0, which accounts for the second VerticalOffset=Offset0 at the end of the kept
        // list.
        page.view.applyOffset(Step5View::verticalOffsetOption, 6);
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 8; }, 5000));
        QCOMPARE(lpoptions.kept(), QStringList({"HorizontalOffset=OffsetMinus3", "VerticalOffset=OffsetPlus5",
                                                "VerticalOffset=Offset0", "VerticalOffset=Offset0"}));
        QTest::qWait(100);
        QCOMPARE(page.view.verticalOffset(), 0);
        QVERIFY(!page.offsetFailure().isVisible());
    }

    // The picker shows only what the queue keeps: a change that is not kept puts it back and
    // the page says why.
    void anOffsetThatIsNotKeptGoesBackAndThePageSaysWhy_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("why");
        // What the options tool does when it cannot write the user's settings: it says nothing
        // and exits 0, and the queue keeps its old choice.
        QTest::newRow("status 0, nothing kept")
            << QStringLiteral("[ \"$3\" = -l ] && echo 'HorizontalOffset/Horizontal Offset: OffsetMinus1 *Offset0 "
                              "OffsetPlus1'; exit 0")
            << "lpoptions ended without an error, but the queue still has 0 mm";
        // The listing stars OffsetMinus1, not Offset0, so this row shows that the picker goes back
        // to what the queue reports and not simply to zero.
        QTest::newRow("tool fails")
            << QStringLiteral(
                   "[ \"$3\" = -o ] && { echo 'lpoptions: Unable to save options: Permission denied' >&2; exit 1; }; "
                   "echo 'HorizontalOffset/Horizontal Offset: *OffsetMinus1 Offset0'")
            << "lpoptions ended with status 1: lpoptions: Unable to save options: Permission denied";
        // An empty script tells the test to point the page at a program that does not exist.
        QTest::newRow("tool cannot start") << QString() << "lpoptions could not be started";
    }
    void anOffsetThatIsNotKeptGoesBackAndThePageSaysWhy()
    {
        QFETCH(QString, tool);
        QFETCH(QString, why);
        std::optional<system::StandInLpoptions> lpoptions;
        if (tool.isEmpty())
            system::replaceLpoptionsProgram(QStringLiteral("/nonexistent/lpoptions"));
        else
            lpoptions.emplace(tool);
        Page page;
        QVERIFY(page.showAndLoad());
        // The value that the script's listing stars: -1 for the row whose tool fails, 0 for the
        // others.
        const int kept = tool.contains(QStringLiteral("*OffsetMinus1")) ? -1 : 0;
        page.view.setHorizontalOffset(2);
        QVERIFY(QTest::qWaitFor([&] { return page.offsetFailure().isVisible(); }, 5000));
        system::replaceLpoptionsProgram(QStringLiteral("/usr/bin/lpoptions"));
        QCOMPARE(page.view.horizontalOffset(), kept);
        QCOMPARE(page.picker("Horizontal Offset").currentText(), Step5View::offsetLabel(kept));
        // Compares just the beginning, so the page may add more after the expected reason.
        QVERIFY2(page.offsetFailure().text().startsWith(QStringLiteral("Could not save the horizontal offset: ") + why),
                 qPrintable(page.offsetFailure().text()));
        // A later change that is kept clears it.
        const system::StandInLpoptions keeping(system::StandInLpoptions::keepingOffsets());
        // 1 differs from both values the picker can hold by now, -1 and 0. An unchanged value
        // would start no run and the message would stay.
        page.view.setHorizontalOffset(1);
        QVERIFY(QTest::qWaitFor([&] { return !page.offsetFailure().isVisible(); }, 5000));
        QCOMPARE(page.view.horizontalOffset(), 1);
    }

    // A tool that never ends is stopped after ten seconds, and the picker goes back.
    void aHangingToolIsStoppedAndThePickerGoesBack()
    {
        const HangingLpoptions lpoptions;
        Page page;
        QVERIFY(page.showAndLoad());
        QElapsedTimer clock;
        clock.start();
        page.view.setVerticalOffset(4);
        QVERIFY(QTest::qWaitFor([&] { return page.offsetFailure().isVisible(); }, 20000));
        // The lower bound shows that the page waited for its ten-second limit and did not give up
        // early, with half a second allowed for timer tolerance. The upper bound matches the wait
        // above.
        QVERIFY2(clock.elapsed() >= 9500 && clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(page.view.verticalOffset(), 0);
        QVERIFY(page.offsetFailure().text().contains(QStringLiteral("lpoptions did not end within 10 seconds")));
        // Going back in the picker is not enough: the process itself must be gone, not left
        // sleeping for the rest of its minute.
        QVERIFY(!lpoptions.running());
    }

    // Finish while a change is still being saved: the tool ends with the program.
    void finishEndsAToolStillRunning()
    {
        const HangingLpoptions lpoptions;
        Page page;
        QVERIFY(page.showAndLoad());
        page.view.setHorizontalOffset(-2);
        // The tool must be seen running first. Otherwise the check after Finish would also pass if
        // it had not started yet.
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.running(); }, 5000));
        QVERIFY(actionEndsApplication(
            [&page] { QTest::mouseClick(button(page.view, QStringLiteral("Finish")), Qt::LeftButton); }));
        QVERIFY(!lpoptions.running());
        QTest::qWait(100); // the page's task hears of the end
    }

    void quickChangesRunSideBySide()
    {
        // Each run waits at a gate that opens only once three runs have begun: three changes in
        // a row must start three at once, not one after the other.
        QTemporaryDir gate;
        QVERIFY(gate.isValid());
        // Declared ahead of the guard below, which holds a pointer to it. The guard's deleter
        // frees nothing; it creates the file of this name when the test is left, so the string has
        // to outlive it.
        const QString opened = gate.filePath(QStringLiteral("open"));
        // Opened on every way out of the test, so no run is left waiting.
        const std::unique_ptr<const QString, void (*)(const QString*)> openOnExit(
            &opened, [](const QString* path) { QFile(*path).open(QIODevice::WriteOnly); });
        // Both places are filled by one arg() call, so a percent sign in the inserted script is
        // not taken for another place marker. The script first loops until the file exists and
        // then acts as the usual tool that keeps offsets.
        const system::StandInLpoptions lpoptions(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n%2")
                                                     .arg(opened, system::StandInLpoptions::keepingOffsets()));
        Page page;
        QVERIFY(page.showAndLoad());
        QComboBox& horizontal = page.picker("Horizontal Offset");
        horizontal.setFocus();
        // Each key press is a change of its own, so the picker passes through 1, 2 and 3 and asks
        // for a setting at each.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&horizontal, Qt::Key_Down);
        QCOMPARE(page.view.horizontalOffset(), 3);
        // The gate is still closed, so none of the three can have ended. Were they run one after
        // the other, the count would stay at 1 until the wait gave up.
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 3; }, 20000));
        QStringList runs = lpoptions.runs();
        // The three processes start together and may record themselves in any order, so they are
        // sorted before the comparison.
        runs.sort();
        QCOMPARE(runs, QStringList({"-p|Front_Desk_Printer|-o|HorizontalOffset=OffsetPlus1|",
                                    "-p|Front_Desk_Printer|-o|HorizontalOffset=OffsetPlus2|",
                                    "-p|Front_Desk_Printer|-o|HorizontalOffset=OffsetPlus3|"}));
        // Just the file's existence matters to the waiting scripts; the temporary QFile closes it
        // again at once.
        QFile(opened).open(QIODevice::WriteOnly);
        // Once the last has ended the queue is read back once, and the picker shows what it
        // keeps: the run that ended last, whichever that was.
        QVERIFY(QTest::qWaitFor([&] { return lpoptions.runs().size() == 4 && lpoptions.kept().size() == 3; }, 20000));
        QCOMPARE(lpoptions.runs().last(), QStringLiteral("-p|Front_Desk_Printer|-l|"));
        // The tools race once the gate is open, so any of the three values can be the last one
        // written. The test reads which it was instead of assuming 3.
        const QString last = lpoptions.kept().last();
        // Takes the part after the equals sign: HorizontalOffset=OffsetPlus2 gives OffsetPlus2 and
        // then 2. The dereference relies on the keyword being one of the three requested above.
        const int kept = *Step5View::offsetFromKeyword(last.section(QLatin1Char('='), 1));
        QVERIFY(QTest::qWaitFor([&] { return page.view.horizontalOffset() == kept; }, 5000));
        QTest::qWait(100);
        // The last request was for 3. If OffsetPlus2 was written last, the picker goes to 2 and
        // the page has to say that the 3 was not saved; if OffsetPlus3 was, there is no message.
        QCOMPARE(page.offsetFailure().isVisible(), kept != 3);
        // Checked again after the pause: three changes get one reading back between them, not one
        // each.
        QCOMPARE(lpoptions.runs().size(), 4);
    }

    void testPageViewIsTheLabelWithAnInset()
    {
        const PaperSizeInfo paper = Step5View::defaultPaperSizes().first();
        const QString text = Step5View::testPageText(paper);
        QVERIFY(text.startsWith(QStringLiteral("Tavrin Portable Printer Test Page - Paper: 72mm x 25mm Label\n"
                                               "This is a test print to verify your printer is working correctly.")));
        const system::TestPageView view = Step5View::makeTestPageView(text, paper);
        QCOMPARE(view.size, QSizeF(204, 71));
        // The inset is 10 points on each side: 204 - 20 leaves a width of 184, and 71 - 20 a
        // height of 51.
        QCOMPARE(view.labelFrame, QRectF(10, 10, 184, 51));
        QCOMPARE(view.font.pixelSize(), 8);
        QCOMPARE(view.text, text);
    }

    void returnPressesFinish()
    {
        Page page;
        page.view.show();
        // Waits for the window but not for the sizes, so Return has to work even while the page is
        // still loading.
        QVERIFY(QTest::qWaitForWindowExposed(&page.view));
        QVERIFY(actionEndsApplication([&page] { QTest::keyClick(&page.view, Qt::Key_Return); }));
    }
};

} // namespace installer::app

int main(int argc, char** argv)
{
    using namespace installer::app;
    // Widgets need the application object, so it comes before the theme and before any test builds
    // a page.
    QApplication application(argc, argv);
    // Applied before the tests run, so that pages are laid out and measured in the installer's own
    // look.
    installer::look::theme::apply(application);
    CompletionPageTest test;
    // Returns the number of failed tests, so the process ends with 0 just when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "completion_page_test.moc"
