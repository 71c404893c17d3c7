// The queue name and display name made from what the user typed as the printer's name, and
// the names that cannot make a queue.

#include "system/queue_name.h"

#include <gtest/gtest.h>

#include <string>

namespace installer::system {

namespace {

// The three strings hold UTF-8 and are decoded with fromUtf8 before any comparison.
struct NameCase {
    const char* entered;
    const char* queueName;
    const char* displayName;
};

const std::string a125(125, 'a');

// Every character lpadmin refuses in a queue name becomes "_"; the name is cut at 127 bytes of
// UTF-8 without splitting a character.
const NameCase nameCases[] = {
    {"Tavrin Portable Printer", "Tavrin_Portable_Printer", "Tavrin Portable Printer"},
    {"  My/Printer #2 ", "My_Printer_2", "My/Printer #2"},
    {"__a__b__", "a_b", "__a__b__"},
    {" \t/# /", "", "/# /"},
    {"Bob's \"Shop\"", "Bob_s_Shop", "Bob's \"Shop\""},
    {"\n Two\nLines \r\n", "Two_Lines", "Two\nLines"},
    {"Étiquettes\t\tCafé?\\", "Étiquettes_Café", "Étiquettes\t\tCafé?\\"},
    {"a\x01"
     "b\x7f"
     "c\u0085"
     "d",
     "a_b_c_d",
     "a\x01"
     "b\x7f"
     "c\u0085"
     "d"},
    {"Lab@home %41 ~!*()", "Lab@home_%41_~!*()", "Lab@home %41 ~!*()"},
    {"Front, Back", "Front_Back", "Front, Back"},
    {"", "", ""},
};

struct CutCase {
    std::string entered;
    std::string queueName;
};

const CutCase cutCases[] = {
    {a125 + "é", a125 + "é"},   // 127 bytes: whole
    {a125 + "aé", a125 + "a"},  // 128: the "é" would be split
    {a125 + "a_b", a125 + "a"}, // cut after the "_", which goes too
    {a125 + "😀", a125},         // four bytes
    {a125 + "aaaaa", a125 + "aa"},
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

TEST(QueueName, IsCutAt127BytesAtACharactersEnd)
{
    for (const CutCase& c : cutCases) {
        const QString queue = queueNameForPrinter(QString::fromStdString(c.entered));
        EXPECT_EQ(queue.toStdString(), c.queueName) << c.entered;
        EXPECT_LE(queue.toUtf8().size(), maxQueueNameBytes);
    }
}

TEST(QueueName, NamesThatCannotMakeAQueue)
{
    const struct {
        std::string entered;
        std::optional<PrinterNameProblem> problem;
    } cases[] = {
        {"Shop's \"Labels\"?", std::nullopt},          {"  Shop  ", std::nullopt},
        {"", PrinterNameProblem::noQueueName},         {" /#?'\"\\ \t", PrinterNameProblem::noQueueName},
        {"Two\nLines", PrinterNameProblem::lineBreak}, {"Carriage\rReturn", PrinterNameProblem::lineBreak},
        {std::string(1023, 'b'), std::nullopt},        {std::string(1022, 'b') + "é", PrinterNameProblem::tooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printerNameProblem(QString::fromStdString(c.entered)), c.problem) << c.entered;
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

} // namespace installer::system
