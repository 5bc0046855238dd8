/*
 * Loads frame-hook libraries on demand and runs a task's decoded pictures through them. Add takes
 * the module from a process-wide table, which opens the library on first use, lets Configure make
 * a context, and appends the hook to the list. Process gives one shared picture view to the hooks
 * in turn, so a later hook sees what an earlier one changed. Clear, also run by the destructor,
 * gives the contexts back but leaves the libraries loaded. A mutex guards the table; a list's own
 * hooks have no lock.
 */
#include "engine/frame_hook.h"

#include "engine/ff_api.h"
#include "engine/ff_log.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

// Modules stay loaded for the life of the process: a context released by one
// task must never outlive the code that made it, and loading again is wasted.
struct TModule {
    void* handle = nullptr;
    TFrameHookConfigureFn configure = nullptr;
    TFrameHookProcessFn process = nullptr;
    TFrameHookReleaseFn release = nullptr;
};

std::mutex& moduleMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, TModule>& modules() {
    static std::map<std::string, TModule> loaded;
    return loaded;
}

// The module of a file, loading it on first use. False with the reason.
bool findModule(const std::string& fileName, TModule& module, std::string& error) {
    std::lock_guard lock(moduleMutex());
    auto it = modules().find(fileName);
    if (it != modules().end()) {
        module = it->second;
        return true;
    }
    // RTLD_NOW makes a module with unresolved functions fail here instead of in the middle of a
    // picture. RTLD_LOCAL keeps equal names such as Process in several modules apart.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = "Failed to open video hook module " + fileName + ": " + (reason ? reason : "unknown error");
        return false;
    }
    TModule loaded;
    loaded.handle = handle;
    loaded.process = reinterpret_cast<TFrameHookProcessFn>(dlsym(handle, "Process"));
    loaded.configure = reinterpret_cast<TFrameHookConfigureFn>(dlsym(handle, "Configure"));
    loaded.release = reinterpret_cast<TFrameHookReleaseFn>(dlsym(handle, "Release"));
    // Only Process is required. A module without it never enters the table, so a later Add tries
    // the file again.
    if (!loaded.process) {
        error = "Failed to find Process function in video hook module " + fileName;
        dlclose(handle);
        return false;
    }
    modules()[fileName] = loaded;
    module = loaded;
    return true;
}

} // namespace

TFrameHookList::~TFrameHookList() { Clear(); }

bool TFrameHookList::Add(const std::vector<std::string>& arguments, const void* logSender) {
    if (arguments.empty()) return false;
    TModule module;
    std::string error;
    if (!findModule(arguments[0], module, error)) {
        FFLog(logSender, llError, error);
        return false;
    }
    THook hook;
    hook.process = module.process;
    hook.release = module.release;
    if (module.configure) {
        // Configure takes writable strings, so it gets copies that live only until this block
        // ends. With two arguments argc is 2 and argv[2] is the closing null.
        std::vector<std::string> copies(arguments);
        std::vector<char*> argv;
        for (auto& text : copies) argv.push_back(text.data());
        argv.push_back(nullptr);
        if (module.configure(&hook.context, static_cast<int>(copies.size()), argv.data()) != 0) {
            FFLogFmt(logSender, llError, "Failed to Configure %s\n", arguments[0].c_str());
            return false;
        }
    }
    hooks_.push_back(hook);
    return true;
}

void TFrameHookList::Process(AVFrame* frame, int64_t pts) {
    // The plane pointers are the frame's own, so pixel changes reach the frame, while a pointer or
    // line size replaced in this struct does not.
    TFrameHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
        picture.data[i] = frame->data[i];
        picture.linesize[i] = frame->linesize[i];
    }
    for (const THook& hook : hooks_)
        hook.process(hook.context, &picture, frame->format, frame->width, frame->height, pts);
}

void TFrameHookList::Clear() {
    for (const THook& hook : hooks_)
        if (hook.release) hook.release(hook.context);
    hooks_.clear();
}
