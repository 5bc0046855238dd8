// The stage time line of a conversion (MOVARO_TIMELINE): movaro-cli writes
// every thread's spans when it ends, and the output is the same file as
// without it.
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs the same conversion twice into separate folders, once plainly and once with MOVARO_TIMELINE
// naming a file, then parses that file and compares the two outputs. The rows are gathered into a
// set of stages for each thread name, so repeated spans and their order do not matter, only that
// each expected stage occurs.
TEST(CliTimelineTest, EveryStageOfTheThreadsIsWrittenAndTheOutputIsUnchanged) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    const std::string source = fixtures::Quote(fixtures::Mp4H264Aac().string());
    const std::string arguments = "convert -p 1 -o " + fixtures::Quote((dir / "plain").string()) + " " + source;
    ASSERT_EQ(fixtures::RunCli(dir.path(), arguments).status, 0);

    const fs::path line = dir / "line.tsv";
    setenv("MOVARO_TIMELINE", line.c_str(), 1);
    const fixtures::CliResult timed =
        fixtures::RunCli(dir.path(), "convert -p 1 -o " + fixtures::Quote((dir / "timed").string()) + " " + source);
    // Cleared before the status is asserted: a failed ASSERT returns at once and would leave the
    // variable set for later tests in this process.
    unsetenv("MOVARO_TIMELINE");
    ASSERT_EQ(timed.status, 0) << timed.err;

    std::istringstream text(fixtures::ReadFile(line));
    std::string row;
    std::getline(text, row);
    EXPECT_EQ(row, "thread\tname\tstage\tstart_us\tend_us");
    std::map<std::string, std::set<std::string>> stages; // thread name -> stages
    while (std::getline(text, row)) {
        std::istringstream fields(row);
        std::string thread, name, stage;
        long long start = 0, end = 0;
        fields >> thread >> name >> stage >> start >> end;
        // Fails on a row with too few fields or a time that is not a number.
        ASSERT_TRUE(fields) << row;
        EXPECT_LE(start, end) << row;
        stages[name].insert(stage);
    }
    // A thread name that never appeared gets an empty set here, so its stages are reported as
    // absent.
    for (const char* stage : {"read", "audio", "filter"}) EXPECT_TRUE(stages["task"].count(stage)) << stage;
    for (const char* stage : {"encode", "mux", "wait-picture"}) EXPECT_TRUE(stages["encoder"].count(stage)) << stage;

    // Each folder received one conversion of one source, so its first entry is the output to
    // compare.
    const std::string plain = fixtures::ReadFile(fs::directory_iterator(dir / "plain")->path());
    const std::string withLine = fixtures::ReadFile(fs::directory_iterator(dir / "timed")->path());
    EXPECT_EQ(plain, withLine);
}

} // namespace
