// The base of the tests that convert through the conversion run: the real
// encoder, a job list, the catalog, an output and a user folder of the
// test's own, and a wait for the run's end.
#pragma once

#include "batch/conversion_run.h"
#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

namespace fixtures {

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadFFmpeg();
        ASSERT_EQ(table.LoadCatalog(BinDir() / "format.dat"), csLoaded);
        std::filesystem::create_directories(dir / "out");
        run.OutputFolder = (dir / "out").string();
        run.UserFolder = dir.path().string();
        run.OnFinished = [this](bool completed) {
            std::lock_guard lock(mutex);
            finished = completed ? 1 : 2;
            changed.notify_all();
        };
    }

    // A job as adding a file makes it, with a catalog profile (1: MP4 H.264 640x480).
    TTree job(const std::filesystem::path& file, int profile = 1) {
        TFFDecoder decoder;
        TProbedFile probed;
        std::string error;
        EXPECT_TRUE(ProbeFile(decoder, file.string(), probed, error)) << error;
        TTree record = NewJobRecord(probed, session.TakeJobId());
        EXPECT_TRUE(ApplyProfile(record, table, profile));
        return record;
    }
    // 1 when the run completed, 2 when it ended otherwise, 0 when it did not
    // end within `limit`.
    int waitFinished(std::chrono::seconds limit = std::chrono::seconds(600)) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [this] { return finished != 0; });
        return finished;
    }

    TempDir dir;
    TProfileTable table;
    TFFEncoder encoder;
    TJobSession session{1};
    TJobList& jobs = session.Jobs();
    TConversionRun run{encoder, session};
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
};

} // namespace fixtures
