// Queue options as the installer reads and writes them: with lpoptions, as the user.
#include "cups/print_queue_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tests::cups {
namespace {

using QueueOptions = PrintQueueTest;

// Must be a local account: each tool call below runs under it, with a HOME inside the private
// tree.
constexpr const char* user = "nobody";

// The choice keywords of one option as `lpoptions -l` lists them ("Name/Text: a *b c"), the
// current choice's "*" dropped; empty when the option is missing.
std::vector<std::string> listedChoices(const std::string& listing, const std::string& option)
{
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 tests only the start of the line, and the slash ends the name, so
        // "Page" would not match "PageSize/...".
        if (line.rfind(option + "/", 0) != 0)
            continue;
        // Splitting starts after the colon, which keeps the option's name and text out of the
        // choices; a line with no colon would be split whole, as npos + 1 wraps to 0.
        std::istringstream words(line.substr(line.find(':') + 1));
        std::vector<std::string> choices;
        for (std::string word; words >> word;)
            choices.push_back(word[0] == '*' ? word.substr(1) : word);
        return choices;
    }
    // Callers see a missing option as an empty list, the same as an option listed without choices.
    return {};
}

TEST_F(QueueOptions, UserOptionReachesTheUsersNextJobOnly)
{
    const LabelSize& size = labelSizes.front();
    const auto path = labelDocument(size);

    const tools::ProcessResult set =
        cupsd->runTool({"lpoptions", "-p", queueName, "-o", "HorizontalOffset=OffsetPlus2"}, user);
    ASSERT_EQ(set.exitStatus, 0) << set.err;
    std::ifstream saved(cupsd->clientEnvironmentFor(user).value("HOME") + "/.cups/lpoptions");
    std::stringstream savedText;
    savedText << saved.rdbuf();
    EXPECT_NE(savedText.str().find("HorizontalOffset=OffsetPlus2"), std::string::npos)
        << "the option is not in the user's own lpoptions: " << savedText.str();

    // No options go with this job, so an offset in its output can only come from what lpoptions
    // saved.
    const auto usersJob = print(path, {}, user);
    ASSERT_TRUE(usersJob);
    expectJobFrame(usersJob->decoded, lengthLines(size));
    EXPECT_EQ(usersJob->decoded.horizontalPaddingMm, 2);
    EXPECT_EQ(usersJob->decoded.horizontalA, 2);
    // The vertical offset was never set, so 0 here shows that saving one option leaves the other
    // at its default.
    EXPECT_EQ(usersJob->decoded.verticalPaddingMm, 0);

    // Another user (root, with a HOME of its own) still gets the queue's default.
    const auto othersJob = print(path);
    ASSERT_TRUE(othersJob);
    EXPECT_EQ(othersJob->decoded.horizontalPaddingMm, 0);
}

TEST_F(QueueOptions, ListingOffersThePageSizesAndOffsetKeywords)
{
    const tools::ProcessResult listing = cupsd->runTool({"lpoptions", "-p", queueName, "-l"}, user);
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    const std::string text(listing.out.begin(), listing.out.end());

    const auto sizes = listedChoices(text, "PageSize");
    // Must stop the test when empty, because front() on an empty vector is undefined.
    ASSERT_FALSE(sizes.empty()) << text;
    EXPECT_EQ(sizes.front(), "Label72x25");
    for (const LabelSize& size : labelSizes) {
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size.keyword), sizes.end()) << size.keyword;
    }
    // Compared as whole vectors, so a missing, extra or reordered keyword fails, for both offsets.
    const std::vector<std::string> offsets{"OffsetMinus5", "OffsetMinus4", "OffsetMinus3", "OffsetMinus2",
                                           "OffsetMinus1", "Offset0",      "OffsetPlus1",  "OffsetPlus2",
                                           "OffsetPlus3",  "OffsetPlus4",  "OffsetPlus5"};
    EXPECT_EQ(listedChoices(text, "HorizontalOffset"), offsets) << text;
    EXPECT_EQ(listedChoices(text, "VerticalOffset"), offsets) << text;
}

} // namespace
} // namespace tests::cups
