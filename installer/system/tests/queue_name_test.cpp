// The queue name and display name made from what the user typed as the printer's name.

#include "queue_name.h"

#include <gtest/gtest.h>

using namespace installer_system;

namespace {

// The three strings hold UTF-8 and are decoded with fromUtf8 before any comparison.
struct NameCase {
    const char* entered;
    const char* queueName;
    const char* displayName;
};

// In "  My/Printer #2 " the outer blanks go, which gives the display name; for the queue the slash
// becomes "_" and the run " #" becomes a single "_", hence My_Printer_2. A name made of
// separators, such as " \t/# /", gives an empty queue name beside a display name that is not
// empty.
const NameCase nameCases[] = {
    {"Tavrin Portable Printer", "Tavrin_Portable_Printer", "Tavrin Portable Printer"},
    {"  My/Printer #2 ", "My_Printer_2", "My/Printer #2"},
    {"__a__b__", "a_b", "__a__b__"},
    {" \t/# /", "", "/# /"},
    {"Bob's \"Shop\"", "Bob's_\"Shop\"", "Bob's \"Shop\""},
    {"\n Two\nLines \r\n", "Two\nLines", "Two\nLines"},
    {"Étiquettes\t\tCafé?\\", "Étiquettes_Café?\\", "Étiquettes\t\tCafé?\\"},
    {"", "", ""},
};

} // namespace

TEST(QueueName, FromTheEnteredName)
{
    for (const NameCase& c : nameCases) {
        const QString entered = QString::fromUtf8(c.entered);
        EXPECT_EQ(queueNameForPrinter(entered), QString::fromUtf8(c.queueName)) << c.entered;
        EXPECT_EQ(displayNameForPrinter(entered), QString::fromUtf8(c.displayName)) << c.entered;
    }
}

// Trimming must not change the queue: "My/Printer #2" gives My_Printer_2, just as the untrimmed
// text does.
TEST(QueueName, DisplayNameGivesTheSameQueueAsTheEnteredName)
{
    for (const NameCase& c : nameCases) {
        const QString entered = QString::fromUtf8(c.entered);
        EXPECT_EQ(queueNameForPrinter(displayNameForPrinter(entered)), queueNameForPrinter(entered)) << c.entered;
    }
}
