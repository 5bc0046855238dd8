#include "engine/ff_load.h"

#include "engine/ff_input_store.h"
#include "engine/ff_log.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

namespace ff {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Takes the pointer's type from the header's own declaration, so a signature that changes in the
// headers changes here too. Mandatory and optional symbols get the same definition; they differ in
// the binding tables.
#define MOVARO_FF_DEFINE(name) decltype(&::name) name = nullptr;
MOVARO_AVCODEC_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_SWRESAMPLE_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_AVDEVICE_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_AVFILTER_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_AVFORMAT_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_AVUTIL_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
MOVARO_SWSCALE_SYMBOLS(MOVARO_FF_DEFINE, MOVARO_FF_DEFINE)
#undef MOVARO_FF_DEFINE
#pragma GCC diagnostic pop
} // namespace ff

namespace {

// The stringized name is what dlsym looks up, and the slot is the ff pointer of the same name, so
// the two cannot drift apart. The optional variant differs in its third field, which lets
// BindSymbols leave a null slot instead of throwing.
#define MOVARO_ENTRY(name) TSymbolEntry{#name, reinterpret_cast<void**>(&ff::name), false, false},
#define MOVARO_OPTIONAL(name) TSymbolEntry{#name, reinterpret_cast<void**>(&ff::name), true, false},
const TSymbolEntry avcodecTable[] = {MOVARO_AVCODEC_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry swresampleTable[] = {MOVARO_SWRESAMPLE_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry avdeviceTable[] = {MOVARO_AVDEVICE_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry avfilterTable[] = {MOVARO_AVFILTER_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry avformatTable[] = {MOVARO_AVFORMAT_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry avutilTable[] = {MOVARO_AVUTIL_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
const TSymbolEntry swscaleTable[] = {MOVARO_SWSCALE_SYMBOLS(MOVARO_ENTRY, MOVARO_OPTIONAL)};
#undef MOVARO_ENTRY
#undef MOVARO_OPTIONAL

#define MOVARO_STR2(x) #x
#define MOVARO_STR(x) MOVARO_STR2(x)

// Rows of libraryTable are indexed by TLibraryIndex, so their order must match the enum; bit i of
// a library set stands for row i.
struct TLibraryInfo {
    const char* baseName;
    int version; // the soname's major version; -1 for no file at all
    // Keeps the configured folder out of the path, even when a file name has been set for the
    // library.
    bool systemLibrary;
    std::span<const TSymbolEntry> table;
};

// Sonames follow the headers the program was built with, so headers and bound
// libraries always agree.
const TLibraryInfo libraryTable[LibraryCount] = {
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, false, avcodecTable},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, false, swresampleTable},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR, false, avdeviceTable},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, false, avfilterTable},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, false, avformatTable},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, false, avutilTable},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, false, swscaleTable},
    {"c", -1, true, {}},
};

// The order the set is opened in: each library after those it needs, so
// that a library opened from the LibAV folder by its path finds its own
// dependencies already loaded (the dynamic linker takes a loaded library of
// the needed soname) instead of searching the system for them. The program
// has no run path into that folder. Unloading goes the other way round.
constexpr int loadOrder[LibraryCount] = {libAVUtil,   libSWResample, libSWScale,  libAVCodec,
                                         libAVFormat, libAVFilter,   libAVDevice, libCRuntime};

// dlerror() gives null when no error is pending and clears the error it reports, so the text is
// copied at once and can be fetched once per failure.
std::string dlErrorText() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// stat follows symbolic links, so a soname link to a regular file counts, while a directory of
// that name does not.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Stops at the first missing mandatory symbol and leaves the slots before it filled; the caller
// has to run UnbindSymbols after an exception, as loadLibrary does.
void BindSymbols(void* handle, const std::string& fileName, std::span<const TSymbolEntry> entries) {
    for (const TSymbolEntry& entry : entries) {
        // Drops an older error, so that the text read after a failed dlsym belongs to this symbol.
        dlerror();
        void* address = dlsym(handle, entry.name);
        if (!address) {
            std::string reason = dlErrorText();
            *entry.slot = nullptr;
            if (entry.optional) continue;
            char text[1024];
            std::snprintf(text, sizeof text,
                          entry.variable ? "Load variable %s@%s error: %s" : "Load function %s@%s error: %s",
                          entry.name, fileName.c_str(), reason.c_str());
            throw FFmpegException(text);
        }
        *entry.slot = address;
    }
}

void UnbindSymbols(std::span<const TSymbolEntry> entries) {
    for (const TSymbolEntry& entry : entries) *entry.slot = nullptr;
}

TFFLoader::TFFLoader() = default;

// The process loader goes at exit: the libraries stay mapped until the system
// unmaps the whole process, which costs a few milliseconds less than closing
// some 130 shared objects one by one. Only the log callback, which points
// into the logger, is taken back first.
TFFLoader::~TFFLoader() {
    finishPreload(false);
    if (status_[libAVUtil].bound && ff::av_log_set_callback) ff::av_log_set_callback(nullptr);
}

void TFFLoader::PreloadLibrarySet(uint8_t set) {
    std::lock_guard lock(mutex_);
    finishPreload(true);
    std::vector<std::string> paths;
    for (const int i : loadOrder)
        if ((set & (1u << i)) && !status_[i].handle && hasFile(i)) paths.push_back(libraryPath(i));
    if (paths.empty()) return;
    preload_ = std::thread([this, paths = std::move(paths)] {
        for (const std::string& path : paths)
            if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) preloaded_.push_back(handle);
    });
}

void TFFLoader::finishPreload(bool closeHandles) {
    if (preload_.joinable()) preload_.join();
    if (!closeHandles) return;
    for (void* handle : preloaded_) dlclose(handle);
    preloaded_.clear();
}

bool TFFLoader::hasFile(int index) const {
    // The C runtime is the process's own unless a file is named for it.
    return libraryTable[index].version >= 0 || !status_[index].fileName.empty();
}

std::string TFFLoader::libraryPath(int index) const {
    const std::string fileName = LibraryFileName(index);
    std::string dir, file = fileName;
    if (auto slash = fileName.rfind('/'); slash != std::string::npos) {
        dir = fileName.substr(0, slash + 1);
        file = fileName.substr(slash + 1);
    } else if (!folder_.empty() && !libraryTable[index].systemLibrary) {
        dir = folder_;
        if (dir.back() != '/') dir += '/';
    }
    // A library present in the folder is loaded from there by its path; the
    // load order has put its dependencies of the set in place before it.
    return (!dir.empty() && fileExists(dir + file)) ? dir + file : file;
}

void TFFLoader::SetLibraryFolder(const std::string& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

// An index out of range is ignored. A library that is already open keeps its handle; the new name
// counts the next time it has to be opened.
void TFFLoader::SetLibraryFileName(int index, const std::string& fileName) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < LibraryCount) status_[index].fileName = fileName;
}

std::string TFFLoader::LibraryFileName(int index) const {
    if (index < 0 || index >= LibraryCount) return {};
    if (!status_[index].fileName.empty()) return status_[index].fileName;
    const TLibraryInfo& info = libraryTable[index];
    if (info.version < 0) return {};
    return std::string("lib") + info.baseName + ".so." + std::to_string(info.version);
}

bool TFFLoader::loadLibrary(int index) {
    TLibraryStatus& status = status_[index];
    const TLibraryInfo& info = libraryTable[index];
    if (!hasFile(index)) {
        // Nothing to load for the C runtime: it is the process's own.
        status.bound = true;
        return true;
    }
    std::string fileName = LibraryFileName(index);
    if (!status.handle) {
        // The libraries are kept out of the process's global symbol scope
        // (every entry point is bound through its own handle): each later
        // library's relocations would otherwise search all of them first,
        // which nearly doubles the time the set takes to load.
        std::string path = libraryPath(index);
        dlerror();
        status.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!status.handle) {
            lastError_ = "Load library " + path + " error: " + dlErrorText();
            return false;
        }
        fileName = path;
    }
    if (!status.bound) {
        try {
            BindSymbols(status.handle, fileName, info.table);
            status.bound = true;
        } catch (const std::exception& e) {
            lastError_ = e.what();
            UnbindSymbols(info.table);
        }
    }
    if (!status.bound) {
        dlclose(status.handle);
        status.handle = nullptr;
        return false;
    }
    if (index == libAVDevice) ff::avdevice_register_all();
    if (index == libAVUtil && InstallLog) TFFLogger::InstallLogCallback();
    return true;
}

void TFFLoader::unloadLibrary(int index) {
    TLibraryStatus& status = status_[index];
    if (status.bound) {
        // Detaches the log callback while the pointer needed for the call still exists;
        // UnbindSymbols nulls it on the next line.
        if (index == libAVUtil && ff::av_log_set_callback) ff::av_log_set_callback(nullptr);
        UnbindSymbols(libraryTable[index].table);
        status.bound = false;
    }
    if (status.handle) {
        dlclose(status.handle);
        status.handle = nullptr;
    }
}

bool TFFLoader::LoadLibrarySet(uint8_t set) {
    std::lock_guard lock(mutex_);
    if (set == 0) {
        lastError_ = "Empty library set";
        return false;
    }
    finishPreload(false);
    bool loaded = true;
    for (const int i : loadOrder) {
        if (!(set & (1u << i))) continue;
        if (!loadLibrary(i)) {
            unloadInOrder(set);
            loaded = false;
            break;
        }
    }
    // The set holds references of its own now (or failed as it would have
    // without the preload).
    finishPreload(true);
    return loaded;
}

bool TFFLoader::LibrarySetLoaded(uint8_t set) const {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < LibraryCount; ++i) {
        if (!(set & (1u << i))) continue;
        const TLibraryStatus& status = status_[i];
        if (!status.bound || (hasFile(i) && !status.handle)) return false;
    }
    return true;
}

void TFFLoader::UnloadLibrarySet(uint8_t set) {
    std::lock_guard lock(mutex_);
    finishPreload(true);
    // Kept inputs are closed through the libraries they came from.
    if (set & ((1u << libAVFormat) | (1u << libAVCodec) | (1u << libAVUtil))) AnalysedInputs().Clear();
    unloadInOrder(set);
}

void TFFLoader::unloadInOrder(uint8_t set) {
    for (int k = LibraryCount - 1; k >= 0; --k)
        if (set & (1u << loadOrder[k])) unloadLibrary(loadOrder[k]);
}

std::string TFFLoader::LastErrorText() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

TFFLoader& FFLoader() {
    static TFFLoader loader;
    return loader;
}

// The folder belongs to the shared loader and stays set for other components; libraries already
// open are not moved to it.
bool TFFBaseComponent::LoadLibraries(const std::string& folder) {
    TFFLoader& loader = FFLoader();
    loader.SetLibraryFolder(folder);
    if (loader.LoadLibrarySet(librarySet_)) return true;
    lastError_ = loader.LastErrorText();
    return false;
}

void TFFBaseComponent::PreloadLibraries(const std::string& folder) {
    TFFLoader& loader = FFLoader();
    loader.SetLibraryFolder(folder);
    loader.PreloadLibrarySet(librarySet_);
}

bool TFFBaseComponent::LibrariesLoaded() const { return FFLoader().LibrarySetLoaded(librarySet_); }

// Thread, callback and user1 identify an entry, here and in Remove; user2 is not compared.
void TInterruptCB::Add(Callback callback, void* user1, void* user2) {
    std::lock_guard lock(mutex_);
    auto self = std::this_thread::get_id();
    for (const Entry& e : entries_)
        if (e.thread == self && e.callback == callback && e.user1 == user1) return;
    entries_.push_back({self, callback, user1, user2});
}

// Has to run on the thread that called Add, otherwise nothing matches and the entry stays.
void TInterruptCB::Remove(Callback callback, void* user1) {
    std::lock_guard lock(mutex_);
    auto self = std::this_thread::get_id();
    std::erase_if(entries_,
                  [&](const Entry& e) { return e.thread == self && e.callback == callback && e.user1 == user1; });
}

// With several entries for one thread, the earliest registered is asked.
bool TInterruptCB::Interrupted() const {
    Entry found{};
    {
        std::lock_guard lock(mutex_);
        auto self = std::this_thread::get_id();
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.thread == self; });
        if (it == entries_.end()) return false;
        // Copied so that the callback runs without the lock: it may use the registry itself, and
        // other threads' I/O does not wait for it.
        found = *it;
    }
    return found.callback && found.callback(found.user1, found.user2);
}

TInterruptCB& InterruptRegistry() {
    static TInterruptCB registry;
    return registry;
}

namespace {
int interruptCallback(void*) { return InterruptRegistry().Interrupted() ? 1 : 0; }
} // namespace

// The opaque pointer stays null because the lookup goes by calling thread; I/O on a thread without
// an entry is not interrupted.
AVIOInterruptCB InterruptCallbackRecord() { return AVIOInterruptCB{&interruptCallback, nullptr}; }

// Not recursive: a thread holding it must not lock it again.
std::mutex& CodecMutex() {
    static std::mutex mutex;
    return mutex;
}
