#include "engine/ff_load.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Targets that BindSymbols fills through the addresses in the tables. They have static storage, so
// a value stays from one test to the next unless something clears it.
void* fakeFunction = nullptr;
void* fakeVariable = nullptr;
void* missing = nullptr;

// Holds one dlopen handle for the length of a test. RTLD_NOW resolves undefined symbols while
// opening, so a library that cannot be resolved gives a null handle here and not a failure at
// first use; the destructor skips dlclose in that case.
struct FakeLibrary {
    void* handle = dlopen(MOVARO_FAKE_LIBRARY, RTLD_NOW);
    ~FakeLibrary() {
        if (handle) dlclose(handle);
    }
};

} // namespace

TEST(BindSymbols, FillsMandatoryAndOptionalEntries) {
    FakeLibrary lib;
    ASSERT_NE(lib.handle, nullptr);
    // The two flags mean, in this order, that the entry is optional and that it is a variable. The
    // third symbol does not exist and is accepted only because it is marked optional.
    const TSymbolEntry table[] = {
        {"movaro_fake_function", &fakeFunction, false, false},
        {"movaro_fake_variable", &fakeVariable, false, true},
        {"movaro_not_there", &missing, true, false},
    };
    missing = &lib; // must be reset to null
    BindSymbols(lib.handle, "fake.so", table);
    EXPECT_NE(fakeFunction, nullptr);
    ASSERT_NE(fakeVariable, nullptr);
    // Reading 7 through the pointer shows that the address of the variable itself was stored.
    EXPECT_EQ(*static_cast<int*>(fakeVariable), 7);
    EXPECT_EQ(missing, nullptr);
    UnbindSymbols(table);
    EXPECT_EQ(fakeFunction, nullptr);
}

TEST(BindSymbols, MissingMandatoryEntriesNameTheEntryAndFile) {
    FakeLibrary lib;
    ASSERT_NE(lib.handle, nullptr);
    struct Case {
        bool variable;
        const char* expectedStart;
    } cases[] = {{false, "Load function movaro_not_there@fake.so error: "},
                 {true, "Load variable movaro_not_there@fake.so error: "}};
    for (const Case& c : cases) {
        const TSymbolEntry table[] = {{"movaro_not_there", &missing, false, c.variable}};
        try {
            BindSymbols(lib.handle, "fake.so", table);
            FAIL() << "no exception";
        } catch (const FFmpegException& e) {
            // Searching backwards from position 0 can match only at the very beginning, so 0 means
            // the message starts with the expected text and npos that it does not.
            EXPECT_EQ(std::string(e.what()).rfind(c.expectedStart, 0), 0u) << e.what();
        }
    }
}

TEST(FFLoader, ComposesSonamesFromTheHeaders) {
    TFFLoader loader;
    // The number comes from the headers compiled against: a major version of 60 would give
    // "libavcodec.so.60".
    EXPECT_EQ(loader.LibraryFileName(libAVCodec), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(loader.LibraryFileName(libAVUtil), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(loader.LibraryFileName(libSWResample), "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
    EXPECT_EQ(loader.LibraryFileName(libCRuntime), "");
    // A name set by hand is returned unchanged, path included, in place of the composed one.
    loader.SetLibraryFileName(libAVUtil, "/opt/x/libother.so");
    EXPECT_EQ(loader.LibraryFileName(libAVUtil), "/opt/x/libother.so");
}

// The tests below share the process-wide tables, so they run on the one
// process loader and leave it unloaded.
TEST(FFLoader, LibraryFolderIsSearchedFirstAndAFailingMemberUnloadsTheSet) {
    fixtures::TempDir dir;
    fs::path libav = dir / "LibAV";
    fs::create_directories(libav);
    // A "libavutil" in the folder that lacks every FFmpeg entry point.
    fs::copy_file(MOVARO_FAKE_LIBRARY, libav / FFLoader().LibraryFileName(libAVUtil));

    TFFLoader& loader = FFLoader();
    // Libraries still loaded from an earlier test could let the load below succeed without a look
    // into the folder.
    loader.UnloadLibrarySet(LibSetAll);
    loader.SetLibraryFolder(libav.string());
    EXPECT_FALSE(loader.LoadLibrarySet(LibSetDecoder));
    // The full path in the message proves that the file in the folder was picked; avutil_version
    // is the mandatory entry reported as missing from it.
    std::string expected =
        "Load function avutil_version@" + (libav / loader.LibraryFileName(libAVUtil)).string() + " error: ";
    EXPECT_EQ(loader.LastErrorText().rfind(expected, 0), 0u) << loader.LastErrorText();
    // Nothing of the set stays loaded, not even the members loaded before.
    EXPECT_FALSE(loader.LibrarySetLoaded(1u << libAVCodec));
    EXPECT_EQ(ff::avcodec_open2, nullptr);
    EXPECT_EQ(ff::av_malloc, nullptr);

    // An empty folder (or one without the file) falls back to the system.
    loader.SetLibraryFolder("");
    EXPECT_TRUE(loader.LoadLibrarySet(LibSetDecoder)) << loader.LastErrorText();
    EXPECT_TRUE(loader.LibrarySetLoaded(LibSetDecoder));
    EXPECT_FALSE(loader.LibrarySetLoaded(LibSetAll)); // avdevice and avfilter not asked for
    EXPECT_NE(ff::avformat_open_input, nullptr);
    loader.UnloadLibrarySet(LibSetAll);
    EXPECT_EQ(ff::avformat_open_input, nullptr);
}

TEST(FFLoader, APreloadFromTheFolderHidesNoFailureAndKeepsNoReference) {
    fixtures::TempDir dir;
    fs::path libav = dir / "LibAV";
    fs::create_directories(libav);
    const fs::path fake = libav / FFLoader().LibraryFileName(libAVUtil);
    fs::copy_file(MOVARO_FAKE_LIBRARY, fake);
    auto stillMapped = [&] {
        void* handle = dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    };

    TFFLoader& loader = FFLoader();
    loader.UnloadLibrarySet(LibSetAll);
    loader.SetLibraryFolder(libav.string());
    constexpr uint8_t util = 1u << libAVUtil;
    loader.PreloadLibrarySet(util);
    EXPECT_FALSE(loader.LibrarySetLoaded(util));
    EXPECT_FALSE(loader.LoadLibrarySet(util));
    EXPECT_EQ(loader.LastErrorText().rfind("Load function avutil_version@" + fake.string() + " error: ", 0), 0u)
        << loader.LastErrorText();
    EXPECT_FALSE(stillMapped()); // neither the failed set nor the preload holds it

    // Preloaded and never loaded: unloading drops the preload's references.
    loader.PreloadLibrarySet(util);
    loader.UnloadLibrarySet(LibSetAll);
    EXPECT_FALSE(stillMapped());
    loader.SetLibraryFolder("");
}

TEST(FFLoader, APreloadedSetBindsWhenLoaded) {
    TFFLoader& loader = FFLoader();
    loader.UnloadLibrarySet(LibSetAll);
    loader.SetLibraryFolder("");
    loader.PreloadLibrarySet(LibSetEncoder);
    EXPECT_FALSE(loader.LibrarySetLoaded(LibSetEncoder)); // opened, not bound
    EXPECT_TRUE(loader.LoadLibrarySet(LibSetEncoder)) << loader.LastErrorText();
    EXPECT_NE(ff::avfilter_graph_alloc, nullptr);
    loader.UnloadLibrarySet(LibSetAll);
    EXPECT_EQ(ff::avfilter_graph_alloc, nullptr);
}

namespace {

// Every shared object mapped into the process, by the path it was opened by.
std::vector<fs::path> mappedObjects() {
    std::vector<fs::path> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<fs::path>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// Loads the whole set from a LibAV folder holding copies of the system's
// libraries and checks that each library of the set is mapped once, from
// the folder: its dependencies of the set found the folder's copies already
// loaded, not the system's. Returns the exit code (0: as expected).
int loadCopiedSetAndCheck() {
    fixtures::TempDir dir;
    const fs::path libav = dir / "LibAV";
    fs::create_directories(libav);
    TFFLoader& loader = FFLoader();
    std::vector<std::string> names;
    for (int i = 0; i < LibraryCount; ++i) {
        if (loader.LibraryFileName(i).empty()) continue;
        names.push_back(loader.LibraryFileName(i));
        fs::copy_file(fs::path(MOVARO_FFMPEG_LIBDIR) / names.back(), libav / names.back());
    }
    loader.SetLibraryFolder(libav.string());
    if (!loader.LoadLibrarySet(LibSetAll)) {
        std::fprintf(stderr, "not loaded: %s\n", loader.LastErrorText().c_str());
        return 1;
    }
    int wrong = 0;
    for (const auto& name : names) {
        int fromFolder = 0, elsewhere = 0;
        for (const auto& path : mappedObjects()) {
            if (path.filename() != name) continue;
            if (path.parent_path() == libav) {
                ++fromFolder;
                continue;
            }
            ++elsewhere;
            std::fprintf(stderr, "%s mapped from %s\n", name.c_str(), path.c_str());
        }
        if (fromFolder != 1 || elsewhere != 0) ++wrong;
    }
    loader.UnloadLibrarySet(LibSetAll);
    loader.SetLibraryFolder("");
    return wrong == 0 ? 0 : 2;
}

} // namespace

// Run in a fresh process of its own, where no FFmpeg library was mapped
// before.
TEST(FFLoaderDeathTest, AFolderSetIsOpenedByPathInDependencyOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(loadCopiedSetAndCheck()), ::testing::ExitedWithCode(0), "");
}

TEST(FFLoader, MissingLibraryGivesLoadLibraryText) {
    TFFLoader& loader = FFLoader();
    loader.UnloadLibrarySet(LibSetAll);
    fixtures::TempDir dir;
    loader.SetLibraryFolder(dir.path().string());
    loader.SetLibraryFileName(libSWScale, "libmovaro-no-such-library.so.1");
    EXPECT_FALSE(loader.LoadLibrarySet(1u << libSWScale));
    // The name appears without the folder, because the folder has no such file and the search went
    // on to the system.
    EXPECT_EQ(loader.LastErrorText().rfind("Load library libmovaro-no-such-library.so.1 error: ", 0), 0u)
        << loader.LastErrorText();
    // The shared loader keeps its settings, so the unusable name must go or a later load that
    // includes libSWScale would fail.
    loader.SetLibraryFileName(libSWScale, "");
    loader.SetLibraryFolder("");
}

TEST(FFLoader, EveryEntryOfEverySetBindsAgainstTheSystemLibraries) {
    TFFLoader& loader = FFLoader();
    loader.SetLibraryFolder("");
    // One missing mandatory entry makes the whole load fail, so this single call checks the tables
    // of all sets, and the error text tells which entry it was.
    ASSERT_TRUE(loader.LoadLibrarySet(LibSetAll)) << loader.LastErrorText();
    EXPECT_TRUE(loader.LibrarySetLoaded(LibSetEncoder));
    EXPECT_TRUE(loader.LibrarySetLoaded(LibSetPlayer));
    EXPECT_NE(ff::avdevice_register_all, nullptr);
    EXPECT_NE(ff::sws_scale_frame, nullptr);
    EXPECT_NE(ff::swr_convert_frame, nullptr);
}

TEST(InterruptRegistry, AnswersForTheCallingThreadOnly) {
    static bool stop = false;
    auto callback = [](void* user1, void*) { return *static_cast<bool*>(user1); };
    // This is the record that FFmpeg would poll during blocking I/O; the test calls it directly
    // instead.
    AVIOInterruptCB cb = InterruptCallbackRecord();
    EXPECT_EQ(cb.callback(cb.opaque), 0); // no entry, no interrupt
    {
        TInterruptScope scope(callback, &stop);
        InterruptRegistry().Add(callback, &stop); // duplicate ignored
        EXPECT_EQ(cb.callback(cb.opaque), 0);
        stop = true;
        EXPECT_EQ(cb.callback(cb.opaque), 1);
        int other = -1;
        // The new thread has no entry of its own and gets 0 although stop is true. Starting from
        // -1 shows that the call really ran, and the join makes the result readable here.
        std::thread([&] { other = cb.callback(cb.opaque); }).join();
        EXPECT_EQ(other, 0);
    }
    // stop is still true at this point, so 0 can come only from the entry being gone.
    EXPECT_EQ(cb.callback(cb.opaque), 0); // removed (the duplicate was never added)
    stop = false;
}
