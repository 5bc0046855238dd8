// The set-up of the tests that run movaro-cli over a job file as schedulers
// do: an installed copy in a fresh folder, a job file of sound files with
// sources relative to it (as a queue copied to a server has them), the
// outputs found, and the JSON lines of --progress json read back.
#pragma once

#include "batch/job_queue.h"
#include "media/ff_decode.h"
#include "profiles/job_probe.h"
#include "profiles/profile_catalog.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

struct TJsonEvent {
    std::string Event, Source;
    int Position = 0;
    bool Ok = false;
    int Converted = -1, Skipped = -1;
};

class FarmTest : public ::testing::Test {
protected:
    // The WAV profile: every job converts in a moment.
    static constexpr int WavProfile = 30;

    void SetUp() override {
        InstallCli(dir.path());
        std::filesystem::create_directories(out);
    }

    CliResult Cli(const std::string& arguments) { return RunCli(dir.path(), arguments); }
    std::string Q(const std::filesystem::path& path) { return Quote(path.string()); }

    // jobs/Queue.json with `count` jobs of jobs/media/aN.wav (relative paths).
    std::filesystem::path writeJobFile(int count) {
        namespace fs = std::filesystem;
        LoadFFmpeg();
        TProfileTable table;
        EXPECT_EQ(table.LoadCatalog(BinDir() / "format.dat"), csLoaded);
        const fs::path folder = dir / "jobs";
        fs::create_directories(folder / "media");
        TJobList jobs;
        TFFDecoder decoder;
        for (int i = 1; i <= count; ++i) {
            const fs::path source = folder / "media" / ("a" + std::to_string(i) + ".wav");
            fs::copy_file(WavAudio(), source, fs::copy_options::overwrite_existing);
            TProbedFile probed;
            std::string error;
            EXPECT_TRUE(ProbeFile(decoder, source.string(), probed, error)) << error;
            TTree record = NewJobRecord(probed, i);
            EXPECT_TRUE(ApplyProfile(record, table, WavProfile));
            record.FilePath = "media/" + source.filename().string();
            jobs.Append(record);
        }
        const fs::path file = folder / "Queue.json";
        std::string error;
        TQueueState state;
        state.JobIdCounter = count + 1;
        EXPECT_TRUE(WriteQueueFile(QString::fromStdString(file.string()), SerializeQueue(jobs, state), error));
        return file;
    }

    // The output folder's files (not the records), sorted.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> ExpectedOutputs(int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) names.push_back("a" + std::to_string(i) + "_(new).wav");
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each line of standard output as JSON; a line that is no JSON object fails the test.
    static std::vector<TJsonEvent> JsonEvents(const std::string& text) {
        std::vector<TJsonEvent> events;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_TRUE(error.error == QJsonParseError::NoError && document.isObject()) << line;
            const QJsonObject o = document.object();
            TJsonEvent event;
            event.Event = o.value("event").toString().toStdString();
            event.Source = o.value("source").toString().toStdString();
            event.Position = o.value("position").toInt();
            event.Ok = o.value("ok").toBool();
            event.Converted = o.value("converted").toInt(-1);
            event.Skipped = o.value("skipped").toInt(-1);
            events.push_back(event);
        }
        return events;
    }

    TempDir dir;
    std::filesystem::path out = dir / "out";
};

} // namespace fixtures
