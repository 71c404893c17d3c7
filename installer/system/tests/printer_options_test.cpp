// The queue options through the options tool: what the page-size line yields, and what the
// listing and the setting run, with a stand-in for lpoptions that records its arguments.

#include "system/printer_options.h"

#include "system/tests/stand_in_lpoptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace installer::system {

namespace {

// Checks the two parsers on fixed text, then the listing, setting and confirming calls against a
// shell script run in place of lpoptions. A test creates its StandInLpoptions before the call
// under test, and runs() afterwards gives one string per run with a bar after every argument.
// QCoro::waitFor drives each coroutine to its end, so the checks can follow in plain order. Where
// the program must fail to start, the test swaps the path itself with replaceLpoptionsProgram and
// sets the usual path again before checking.
struct ChoicesCase {
    const char* name;
    const char* listing;
    // In the order of the listing, without marks. The list is empty both when no line matches and
    // when nothing is left of the line, so a caller cannot tell the two apart.
    QStringList choices;
};

// A piece is what stands between blanks after the first colon. Every * goes, wherever it stands,
// and pieces that are then empty or exactly Custom are dropped: `Custom *CustomLong` leaves only
// CustomLong. A later PageSize line is not tried when the first one yields nothing.
const ChoicesCase choicesCases[] = {
    {"the four labels, the first current",
     "PageSize/Media Size: *Label72x25 Label72x50 Label72x75 Label72x100\n",
     {"Label72x25", "Label72x50", "Label72x75", "Label72x100"}},
    {"current mark in the middle",
     "PageSize/Media Size: Label72x25 *Label72x50 Label72x75",
     {"Label72x25", "Label72x50", "Label72x75"}},
    {"mark inside a piece", "PageSize/Media Size: Label7*2x25", {"Label72x25"}},
    {"a piece only of marks", "PageSize/Media Size: ** Label72x50", {"Label72x50"}},
    {"Custom alone dropped, as a prefix kept", "PageSize/Media Size: Custom *CustomLong", {"CustomLong"}},
    {"only Custom", "PageSize/Media Size: Custom", {}},
    {"only a mark", "PageSize/Media Size: *", {}},
    {"only the first of two lines", "PageSize/Media Size: Custom\nPageSize/Other: Label72x50", {}},
    {"CR LF between lines",
     "Resolution/Resolution: *203dpi\r\nPageSize/Media Size: *Label72x25 A4\r\nPaperType/Paper Type: 0 *1 2\r\n",
     {"Label72x25", "A4"}},
    {"tabs and blanks", "PageSize/Media Size:\t Label72x25\t\tLabel72x50  ", {"Label72x25", "Label72x50"}},
    {"colons after the first are part of a piece", "PageSize/Media Size: A:B", {"A:B"}},
    {"the line need not begin with it", "xPageSize/Media Size: Letter", {"Letter"}},
    {"no colon", "PageSize/Media Size *Label72x25", {}},
    {"no page-size line", "lpoptions: Unknown printer or class.\n", {}},
    {"empty output", "", {}},
};

class PageSizeChoices : public ::testing::TestWithParam<ChoicesCase> {};

TEST_P(PageSizeChoices, FromTheFirstPageSizeLine)
{
    EXPECT_EQ(pageSizeChoices(QString::fromUtf8(GetParam().listing)), GetParam().choices);
}

INSTANTIATE_TEST_SUITE_P(Listings, PageSizeChoices, ::testing::ValuesIn(choicesCases), [](const auto& testInfo) {
    std::string name = testInfo.param.name;
    // gtest takes only letters, digits and underscores here and wants every name once, so two case
    // names must not differ in punctuation alone. "CR LF between lines" becomes
    // CR_LF_between_lines. The cast matters because isalnum is undefined for a negative char.
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

} // namespace

TEST(PrinterOptions, ListingRunsTheToolForTheQueueAndKeepsBothChannels)
{
    const StandInLpoptions tool(
        QStringLiteral("echo 'PageSize/Media Size: *Label72x25'; echo 'lpoptions: warning' >&2; exit 1"));
    const PrinterOptionsListing listing = QCoro::waitFor(listPrinterOptions(QStringLiteral("Shop_Label_Printer")));
    // A status of 1 still counts as having run, unlike in OptionSetting, where the same status
    // makes `ran` false.
    EXPECT_TRUE(listing.ran);
    EXPECT_EQ(listing.text, QStringLiteral("PageSize/Media Size: *Label72x25\nlpoptions: warning\n"));
    EXPECT_EQ(tool.runs(), QStringList{QStringLiteral("-p|Shop_Label_Printer|-l|")});
}

TEST(PrinterOptions, ListingOfAToolThatCannotStart)
{
    replaceLpoptionsProgram(QStringLiteral("/nonexistent/lpoptions"));
    const PrinterOptionsListing listing = QCoro::waitFor(listPrinterOptions(QStringLiteral("Q")));
    // The replacement outlives this test, so the path is set again before the checks.
    replaceLpoptionsProgram(QStringLiteral("/usr/bin/lpoptions"));
    EXPECT_FALSE(listing.ran);
    EXPECT_FALSE(listing.error.isEmpty());
}

TEST(PrinterOptions, ListingThatDoesNotEndIsStoppedAfterTenSeconds)
{
    // With exec the sleep takes the shell's place, so stopping the process leaves no child behind
    // that holds the output pipe open.
    const StandInLpoptions tool(QStringLiteral("echo 'PageSize/Media Size: A4'; exec sleep 60"));
    QElapsedTimer clock;
    clock.start();
    const PrinterOptionsListing listing = QCoro::waitFor(listPrinterOptions(QStringLiteral("Q")));
    EXPECT_FALSE(listing.ran);
    // The line echoed before the stop is discarded: a listing cut short must not pass for a
    // complete one.
    EXPECT_TRUE(listing.text.isEmpty());
    EXPECT_FALSE(listing.error.isEmpty());
    // Half a second of slack below the ten seconds covers a coarse Qt timer, which may be off by
    // 5%: 500 ms of 10000.
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(PrinterOptions, OutputThatIsNotUtf8IsNoOutput)
{
    // printf turns \377 into the byte 0xFF, which occurs nowhere in UTF-8. That single byte
    // empties the whole text, while `ran` stays true.
    const StandInLpoptions tool(QStringLiteral("printf 'PageSize/Media Size: \\377Label72x25\\n'"));
    const PrinterOptionsListing listing = QCoro::waitFor(listPrinterOptions(QStringLiteral("Q")));
    EXPECT_TRUE(listing.ran);
    EXPECT_TRUE(listing.text.isEmpty());
}

TEST(PrinterOptions, SettingRunsOneToolWithTheOptionAsOneArgument)
{
    const StandInLpoptions tool;
    QCoro::waitFor(applyPrinterOption(QStringLiteral("Bob's Printer"), QStringLiteral("HorizontalOffset"),
                                      QStringLiteral("OffsetMinus3")));
    // The quote and the blank in the queue name arrive unchanged within one argument, and option
    // and value are joined by an equals sign. One entry also means that setting does not read the
    // queue back.
    EXPECT_EQ(tool.runs(), QStringList{QStringLiteral("-p|Bob's Printer|-o|HorizontalOffset=OffsetMinus3|")});
}

TEST(PrinterOptions, SettingSaysWhyItFailed)
{
    const struct {
        const char* body;
        bool ran;
        const char* error;
        // On failure the tool's own output comes first, then the line with the reason; success
        // prints nothing. A shell that kills itself has written nothing, so only the reason is
        // left.
        const char* log;
    } outcomes[] = {
        {"exit 0", true, "", ""},
        {"echo 'lpoptions: Unable to save options - Permission denied' >&2; exit 1", false,
         "lpoptions ended with status 1: lpoptions: Unable to save options - Permission denied",
         "lpoptions: Unable to save options - Permission denied\n"
         "✗ Failed to apply VerticalOffset=OffsetPlus5 to printer Q: lpoptions ended with status 1: lpoptions: Unable "
         "to "
         "save options - Permission denied\n"},
        {"kill -9 $$", false, "lpoptions stopped unexpectedly",
         "✗ Failed to apply VerticalOffset=OffsetPlus5 to printer Q: lpoptions stopped unexpectedly\n"},
    };
    for (const auto& outcome : outcomes) {
        const StandInLpoptions tool(QString::fromUtf8(outcome.body));
        ::testing::internal::CaptureStdout();
        const OptionSetting setting = QCoro::waitFor(
            applyPrinterOption(QStringLiteral("Q"), QStringLiteral("VerticalOffset"), QStringLiteral("OffsetPlus5")));
        // gtest allows one capture at a time, so each round must end its own before the next
        // begins.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), outcome.log) << outcome.body;
        EXPECT_EQ(setting.ran, outcome.ran) << outcome.body;
        EXPECT_EQ(setting.error, QString::fromUtf8(outcome.error)) << outcome.body;
    }
    replaceLpoptionsProgram(QStringLiteral("/nonexistent/lpoptions"));
    ::testing::internal::CaptureStdout();
    const OptionSetting setting = QCoro::waitFor(
        applyPrinterOption(QStringLiteral("Q"), QStringLiteral("VerticalOffset"), QStringLiteral("Offset0")));
    const std::string log = ::testing::internal::GetCapturedStdout();
    replaceLpoptionsProgram(QStringLiteral("/usr/bin/lpoptions"));
    EXPECT_FALSE(setting.ran);
    EXPECT_TRUE(setting.error.startsWith(QStringLiteral("lpoptions could not be started")))
        << setting.error.toStdString();
    EXPECT_EQ(log.rfind("Error running lpoptions: ", 0), 0u) << log;
    // A start failure is logged in its own words, without the marked line that the other failures
    // get.
    EXPECT_EQ(log.find("✗"), std::string::npos) << log;
}

TEST(PrinterOptions, CurrentChoiceIsTheMarkedOneOfTheOptionsOwnLine)
{
    // The X line comes first to catch a search that finds the option's name anywhere in a line.
    // The line with the carriage return shows that such an ending does no harm.
    const QString listing =
        QStringLiteral("PageSize/Media Size: *Label72x25 Label72x50\n"
                       "XHorizontalOffset/Other: *OffsetPlus4\n"
                       "HorizontalOffset/Horizontal Offset: OffsetMinus1 *OffsetPlus2 OffsetPlus3\r\n"
                       "VerticalOffset/Vertical Offset: Offset0 OffsetPlus1\n");
    EXPECT_EQ(currentChoice(listing, QStringLiteral("HorizontalOffset")), QStringLiteral("OffsetPlus2"));
    EXPECT_EQ(currentChoice(listing, QStringLiteral("VerticalOffset")), std::nullopt); // none marked
    EXPECT_EQ(currentChoice(listing, QStringLiteral("PaperType")), std::nullopt);      // no such line
    EXPECT_EQ(currentChoice(listing, QStringLiteral("PageSize")), QStringLiteral("Label72x25"));
}

TEST(PrinterOptions, ConfirmationReadsTheQueueBack)
{
    const StandInLpoptions tool(StandInLpoptions::keepingOffsets());
    // Set before the capture begins, so that the captured text holds the confirmations alone.
    EXPECT_TRUE(QCoro::waitFor(applyPrinterOption(QStringLiteral("Q"), QStringLiteral("HorizontalOffset"),
                                                  QStringLiteral("OffsetMinus3")))
                    .ran);
    ::testing::internal::CaptureStdout();
    const OptionConfirmation kept = QCoro::waitFor(
        confirmPrinterOption(QStringLiteral("Q"), QStringLiteral("HorizontalOffset"), QStringLiteral("OffsetMinus3")));
    // VerticalOffset was never set, so the queue still answers Offset0 and the confirmation
    // reports the mismatch.
    const OptionConfirmation other = QCoro::waitFor(
        confirmPrinterOption(QStringLiteral("Q"), QStringLiteral("VerticalOffset"), QStringLiteral("OffsetPlus1")));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "✓ Applied HorizontalOffset=OffsetMinus3 to printer Q\n"
              "✗ Failed to apply VerticalOffset=OffsetPlus1 to printer Q: the queue's choice is Offset0\n");
    EXPECT_TRUE(kept.kept);
    EXPECT_FALSE(other.kept);
    EXPECT_EQ(other.choice, QStringLiteral("Offset0"));
    // Confirming only lists: one -l run for each confirmation and no further -o.
    EXPECT_EQ(tool.runs(), QStringList({"-p|Q|-o|HorizontalOffset=OffsetMinus3|", "-p|Q|-l|", "-p|Q|-l|"}));
}

} // namespace installer::system
