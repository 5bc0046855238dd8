// Run-time binding of the FFmpeg libraries, the I/O interrupt registry and the
// process-wide codec lock.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_base.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// One entry of a binding table: the exported name and the slot it fills.
struct TSymbolEntry {
    const char* name;
    void** slot;
    bool optional;
    bool variable; // bound by address rather than as a function
};

// Looks up every entry of a table in an opened library. A missing mandatory
// function throws "Load function %s@%s error: %s", a missing variable
// "Load variable %s@%s error: %s"; optional entries are left null.
void BindSymbols(void* handle, const std::string& fileName, std::span<const TSymbolEntry> entries);
void UnbindSymbols(std::span<const TSymbolEntry> entries);

enum TLibraryIndex : int {
    libAVCodec = 0,
    libSWResample = 1,
    libAVDevice = 2,
    libAVFilter = 3,
    libAVFormat = 4,
    libAVUtil = 5,
    libSWScale = 6,
    libCRuntime = 7, // nothing to load: the libraries share the process's C library
    LibraryCount = 8,
};

class TFFLoader {
public:
    TFFLoader();
    ~TFFLoader();
    TFFLoader(const TFFLoader&) = delete;
    TFFLoader& operator=(const TFFLoader&) = delete;

    // Folder searched before the system's library search; may be empty.
    void SetLibraryFolder(const std::string& folder);
    const std::string& LibraryFolder() const { return folder_; }

    // Replaces the composed file name of one library (empty restores it).
    void SetLibraryFileName(int index, const std::string& fileName);
    // The file name the loader would use: override or "lib<name>.so.<major>".
    std::string LibraryFileName(int index) const;

    // Loads and binds the set in dependency order (avutil, swresample,
    // swscale, avcodec, avformat, avfilter, avdevice), each library from the
    // folder by its path when the folder holds it, else by soname through
    // the system's search; a failing member unloads the whole set and the
    // result is false with LastErrorText() set.
    bool LoadLibrarySet(uint8_t set);
    // Starts opening the set's libraries that are not loaded yet on a thread
    // of its own while the caller goes on (building a window, probing files);
    // the next LoadLibrarySet then finds them mapped and relocated and only
    // binds them. Nothing is bound and no error is kept here: LoadLibrarySet
    // loads and reports as it always does. One preload at a time.
    void PreloadLibrarySet(uint8_t set);
    bool LibrarySetLoaded(uint8_t set) const;
    void UnloadLibrarySet(uint8_t set);
    std::string LastErrorText() const;

    // When set (the default), binding avutil installs the logger's callback.
    bool InstallLog = true;

private:
    bool loadLibrary(int index);
    void unloadLibrary(int index);
    // The set's members, last loaded first.
    void unloadInOrder(uint8_t set);
    bool hasFile(int index) const; // something to open (all but the C runtime)
    std::string libraryPath(int index) const;
    // With mutex_ held: waits for the preload thread; closeHandles also
    // drops the references it took (after the set it served is loaded).
    void finishPreload(bool closeHandles);

    struct TLibraryStatus {
        std::string fileName; // override
        void* handle = nullptr;
        bool bound = false;
    };
    mutable std::mutex mutex_;
    std::string folder_;
    std::string lastError_;
    TLibraryStatus status_[LibraryCount];
    std::thread preload_;
    std::vector<void*> preloaded_; // written by the preload thread until it is joined
};

// The loader of the process.
TFFLoader& FFLoader();

// Interrupt registry: a stop request of the thread that opens or reads a file
// aborts the blocking I/O. Every format context gets InterruptCallbackRecord().
class TInterruptCB {
public:
    using Callback = bool (*)(void* user1, void* user2);

    // Registers an entry for the calling thread; an identical one is ignored.
    void Add(Callback callback, void* user1, void* user2 = nullptr);
    void Remove(Callback callback, void* user1);
    // True when the calling thread's entry asks for an interrupt.
    bool Interrupted() const;

private:
    struct Entry {
        std::thread::id thread;
        Callback callback;
        void* user1;
        void* user2;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

TInterruptCB& InterruptRegistry();
// The callback record handed to avformat; it consults the registry for the
// calling thread.
AVIOInterruptCB InterruptCallbackRecord();

// RAII registration of an interrupt entry for the current thread.
class TInterruptScope {
public:
    TInterruptScope(TInterruptCB::Callback callback, void* user1, void* user2 = nullptr)
        : callback_(callback), user1_(user1) {
        InterruptRegistry().Add(callback, user1, user2);
    }
    ~TInterruptScope() { InterruptRegistry().Remove(callback_, user1_); }
    TInterruptScope(const TInterruptScope&) = delete;
    TInterruptScope& operator=(const TInterruptScope&) = delete;

private:
    TInterruptCB::Callback callback_;
    void* user1_;
};

// The process-wide codec lock: opening and closing codecs is serialised across
// the encoder's workers, the decoders and the player.
std::mutex& CodecMutex();
using TCodecLock = std::lock_guard<std::mutex>;
