// The watched folder: files that grow, partial downloads renamed when
// complete, files and folders moved in, an output folder inside the watched
// one, the memory of converted files across restarts, and the folder
// removed and made again. A short settle time stands for the 3 s; every wait
// is bounded and nothing is asserted about how long anything took.
#include "batch/folder_watch.h"
#include "batch/watch_batch.h"
#include "media/ff_decode.h"
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

constexpr std::chrono::milliseconds Settle{250};
// Long enough for any busy machine; reached only when something is wrong.
constexpr std::chrono::seconds Bound{60};

// The file as the watch names it: its real path, size and modification time.
TWatchedFile watchedFile(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    return {fs::canonical(file).string(), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void writeFile(const fs::path& file, const std::string& bytes = std::string(1000, 'x')) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(watched); }

    std::unique_ptr<TFolderWatch> start(TWatchOptions options = {}) {
        if (options.Folder.empty()) options.Folder = watched.string();
        options.Settle = Settle;
        auto watch = std::make_unique<TFolderWatch>(options, &memory);
        std::string error;
        EXPECT_TRUE(watch->Start(error)) << error;
        return watch;
    }

    // Waits (bounded) until `done` holds of the files handed out so far;
    // returns every file handed out meanwhile, by name relative to the watched folder.
    std::vector<std::string> collect(TFolderWatch& watch, const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + Bound;
        while (!done() && std::chrono::steady_clock::now() < limit)
            for (const TWatchedFile& file : watch.Wait(50)) {
                handed.push_back(file);
                names.push_back(fs::path(file.Path).lexically_relative(fs::canonical(watched)).string());
            }
        return names;
    }
    std::vector<std::string> collectUntil(TFolderWatch& watch, const std::string& name) {
        return collect(watch, [&] { return std::find(names.begin(), names.end(), name) != names.end(); });
    }

    fixtures::TempDir dir;
    fs::path watched = dir / "watched";
    TWatchMemory memory{(dir / TWatchMemory::FileName).string()};
    std::vector<TWatchedFile> handed;
    std::vector<std::string> names;
};

TEST_F(FolderWatchTest, GrowingFileIsHandedOutOnceWhenItStopsGrowing) {
    auto watch = start();
    const fs::path file = watched / "download.mp4";
    std::ofstream out(file, std::ios::binary);
    // Between two looks the file always grows: however slow the machine,
    // the watch never sees it unchanged before the writer is done.
    for (int chunk = 0; chunk < 12; ++chunk) {
        out << std::string(4096, 'a') << std::flush;
        watch->ReadEvents();
        ASSERT_THAT(watch->TakeSettled(), IsEmpty()) << "chunk " << chunk;
        std::this_thread::sleep_for(Settle / 3);
    }
    out.close();
    EXPECT_THAT(collectUntil(*watch, "download.mp4"), ElementsAre("download.mp4"));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Size, 12 * 4096);
}

TEST_F(FolderWatchTest, PartialDownloadsAndOwnOutputsAreIgnoredUntilRenamed) {
    auto watch = start();
    // Each of these is complete at once: were it taken, it would settle
    // before the renamed file that comes last.
    for (const char* name : {"movie.mp4.part", "page.mkv.crdownload", "video.avi.tmp", "show.mkv.!qB", "clip_(new).mp4",
                             "clip_(new_2).mp4", "clip_(new).partial.mp4", "clip_(new).partial-3.mp4", ".hidden.mp4",
                             "notes.txt", "CAPS.PART"})
        writeFile(watched / name);
    fs::rename(watched / "movie.mp4.part", watched / "movie.mp4");
    EXPECT_THAT(collectUntil(*watch, "movie.mp4"), ElementsAre("movie.mp4"));
}

TEST_F(FolderWatchTest, FilesAndFoldersMovedInAreTaken) {
    TWatchOptions options;
    options.Subfolders = true;
    auto watch = start(options);
    fs::create_directories(dir / "elsewhere" / "season" / "disc");
    writeFile(dir / "elsewhere" / "single.mkv");
    writeFile(dir / "elsewhere" / "season" / "disc" / "episode.webm.part");
    writeFile(dir / "elsewhere" / "season" / "disc" / "episode.mp3");
    fs::rename(dir / "elsewhere" / "single.mkv", watched / "single.mkv");
    fs::rename(dir / "elsewhere" / "season", watched / "season");
    EXPECT_THAT(collect(*watch, [&] { return names.size() >= 2; }),
                UnorderedElementsAre("single.mkv", "season/disc/episode.mp3"));
}

TEST_F(FolderWatchTest, NothingInsideTheOutputFolderIsTaken) {
    fs::create_directories(watched / "out" / "old");
    TWatchOptions options;
    options.Subfolders = true;
    options.OutputFolder = (watched / "out").string();
    auto watch = start(options);
    writeFile(watched / "out" / "result.mp4");
    writeFile(watched / "out" / "old" / "earlier.mp4");
    fs::create_directory(watched / "out" / "new");
    writeFile(watched / "out" / "new" / "later.mp4");
    fs::create_directory(watched / "in");
    writeFile(watched / "in" / "source.mp4");
    EXPECT_THAT(collectUntil(*watch, "in/source.mp4"), ElementsAre("in/source.mp4"));

    // The watched folder itself as the output folder would take nothing: refused.
    options.OutputFolder = watched.string() + "/";
    options.Folder = watched.string();
    TFolderWatch same(options, &memory);
    std::string error;
    EXPECT_FALSE(same.Start(error));
    EXPECT_EQ(error, "the output folder is the watched folder");
}

TEST_F(FolderWatchTest, ConvertedFilesAreRememberedAcrossRestartsUntilTheyChange) {
    writeFile(watched / "kept.mp4");
    writeFile(watched / "changed.mp4");
    {
        // Files already there when the watch starts count as arrived.
        auto watch = start();
        collect(*watch, [&] { return names.size() >= 2; });
        ASSERT_EQ(handed.size(), 2u);
        for (const TWatchedFile& file : handed) EXPECT_TRUE(memory.Remember(file));
    }
    names.clear();
    handed.clear();
    writeFile(watched / "changed.mp4", std::string(2000, 'y'));
    // A new start reads the memory from its file.
    TWatchMemory restarted{memory.Path()};
    TWatchOptions options;
    options.Folder = watched.string();
    options.Settle = Settle;
    TFolderWatch watch(options, &restarted);
    std::string error;
    ASSERT_TRUE(watch.Start(error)) << error;
    writeFile(watched / "fresh.mp4");
    EXPECT_THAT(collect(watch, [&] { return names.size() >= 2; }), UnorderedElementsAre("changed.mp4", "fresh.mp4"));
}

TEST_F(FolderWatchTest, FolderRemovedAndMadeAgainIsWatchedAgain) {
    auto watch = start();
    writeFile(watched / "first.mp4");
    collectUntil(*watch, "first.mp4");
    fs::remove_all(watched);
    collect(*watch, [&] { return !watch->Watching(); });
    ASSERT_FALSE(watch->Watching());
    fs::create_directory(watched);
    writeFile(watched / "second.mp4");
    EXPECT_THAT(collectUntil(*watch, "second.mp4"), ElementsAre("first.mp4", "second.mp4"));
    // And it goes on with news from the kernel once it is back.
    collect(*watch, [&] { return watch->Watching(); });
    writeFile(watched / "third.mp4");
    EXPECT_THAT(collectUntil(*watch, "third.mp4"), ElementsAre("first.mp4", "second.mp4", "third.mp4"));
}

// A file that lands in the watched folder is converted into the output
// folder inside it, once: the output is not taken as a new file.
TEST_F(FolderWatchTest, BatchConvertsEachArrivingFileOnce) {
    fixtures::LoadFFmpeg();
    TProfileTable table;
    ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
    TWatchSettings settings;
    settings.Watch.Folder = watched.string();
    settings.Watch.OutputFolder = (watched / "out").string();
    settings.Watch.Settle = Settle;
    settings.Profile = 1; // MP4 H.264
    settings.UserFolder = dir.path().string();
    TFFDecoder decoder;
    TFFEncoder encoder;
    TWatchBatch batch(settings, std::move(table), TUserProfiles(), memory, decoder, encoder);
    std::vector<TTaskResult> results;
    batch.OnTaskEnded = [&](const TTaskResult& result) { results.push_back(result); };
    std::string error;
    ASSERT_TRUE(batch.Start(error)) << error;
    fs::copy_file(fixtures::Mp4H264Aac(), dir / "clip.mp4");
    fs::rename(dir / "clip.mp4", watched / "clip.mp4");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (results.empty() && std::chrono::steady_clock::now() < limit) {
        batch.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].Finished) << results[0].Error;
    EXPECT_EQ(fs::path(results[0].OutputFile).filename(), "clip_(new).mp4");
    EXPECT_TRUE(fs::exists(watched / "out" / "clip_(new).mp4")) << results[0].OutputFile;
    // The output inside the watched folder is no new file: a few more
    // settle times bring nothing.
    for (int look = 0; look < 20; ++look) {
        batch.Pump();
        std::this_thread::sleep_for(Settle / 4);
    }
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(batch.Waiting(), 0u);
    // Remembered: a restart of the watch does not take the file again.
    EXPECT_TRUE(TWatchMemory(memory.Path()).Contains(watchedFile(watched / "clip.mp4")));
    EXPECT_FALSE(batch.Converting());
}

} // namespace
