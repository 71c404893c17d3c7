// The private scheduler itself: instances side by side never meet, and stopping one leaves
// neither its process nor its folder behind.
#include "cups/private_cupsd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace tests::cups {
namespace {

pid_t schedulerPid(const PrivateCupsd& cupsd)
{
    std::ifstream file(cupsd.root() / "run" / "cupsd.pid");
    pid_t pid = -1;
    file >> pid;
    return pid;
}

TEST(PrivateCupsd, InstancesRunSideBySideAndStopCompletely)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: cupsd runs as root";
    PrivateCupsd first;
    PrivateCupsd second;
    EXPECT_NE(first.port(), second.port());
    EXPECT_NE(first.root(), second.root());
    EXPECT_LT((first.root() / "run" / "cups.sock").string().size(), 108U);

    first.addQueue("OnlyInFirst", TAVRIN_PPD, "socket://127.0.0.1:9/?snmp=false");
    const auto listed = [](const PrivateCupsd& cupsd) {
        const tools::ProcessResult result = cupsd.runTool({"lpstat", "-p"});
        return std::string(result.out.begin(), result.out.end());
    };
    EXPECT_NE(listed(first).find("OnlyInFirst"), std::string::npos);
    EXPECT_EQ(listed(second).find("OnlyInFirst"), std::string::npos);

    const pid_t pid = schedulerPid(first);
    const auto root = first.root();
    ASSERT_GT(pid, 0);
    first.stop();
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "cupsd " << pid << " still runs";
    EXPECT_FALSE(std::filesystem::exists(root));
    // lpstat -r ends with status 0 whether or not it reached the scheduler: its words tell.
    const tools::ProcessResult stillThere = second.runTool({"env", "LC_ALL=C", "lpstat", "-r"});
    EXPECT_EQ(std::string(stillThere.out.begin(), stillThere.out.end()), "scheduler is running\n");
}

} // namespace
} // namespace tests::cups