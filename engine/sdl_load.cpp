/*
 * Opens an SDL library at run time and points the sdl function pointers at its symbols. LoadSDL
 * settles the path, refuses one that is already held, drops the loader's previous library and then
 * opens and binds the new one. The pointers and the list of held paths are shared by the whole
 * process; the mutex covers changes made here, not calls through the pointers.
 */
#include "engine/sdl_load.h"

#include "engine/ff_base.h"
#include "engine/ff_load.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace sdl {
// Makes one null pointer per listed function, typed from SDL's own declaration. decltype does not
// use the function, so this needs no linking against SDL.
#define MOVARO_SDL_DEFINE(name) decltype(&::name) name = nullptr;
MOVARO_SDL_SYMBOLS(MOVARO_SDL_DEFINE)
#undef MOVARO_SDL_DEFINE
} // namespace sdl

namespace {
#define MOVARO_SDL_ENTRY(name) TSymbolEntry{#name, reinterpret_cast<void**>(&sdl::name), false, false},
const TSymbolEntry sdlTable[] = {MOVARO_SDL_SYMBOLS(MOVARO_SDL_ENTRY)};
#undef MOVARO_SDL_ENTRY

std::mutex heldMutex;
std::vector<std::string> heldPaths; // paths held by some loader of the process
} // namespace

TSDLLoader::~TSDLLoader() { Unload(); }

bool TSDLLoader::LoadSDL(const std::string& folder, const std::string& name) {
    std::string path = name;
    if (name.find('/') == std::string::npos && !folder.empty()) {
        std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0) path = candidate;
    }
    if (handle_ && path == path_) return true;
    std::lock_guard lock(heldMutex);
    // Tested before the current library is dropped, so a refusal leaves it bound and usable.
    if (std::find(heldPaths.begin(), heldPaths.end(), path) != heldPaths.end()) {
        lastError_ = path + " alreay loaded in another instance.";
        return false;
    }
    // From here on a failure leaves the loader empty, as the old library is gone before the new
    // one opens.
    if (handle_) {
        UnbindSymbols(sdlTable);
        std::erase(heldPaths, path_);
        dlclose(handle_);
        handle_ = nullptr;
        path_.clear();
    }
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* reason = dlerror();
        lastError_ = "Load library " + path + " error: " + (reason ? reason : "unknown error");
        return false;
    }
    try {
        BindSymbols(handle, path, sdlTable);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        // Binding may have stopped halfway, so the pointers are reset before the library they
        // point into is closed.
        UnbindSymbols(sdlTable);
        dlclose(handle);
        return false;
    }
    // Starting SDL's sound would otherwise take over SIGINT and SIGTERM and
    // turn them into SDL quit events nobody reads: the program could then no
    // longer be ended by a session logout or `kill`.
    sdl::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    handle_ = handle;
    path_ = path;
    heldPaths.push_back(path);
    return true;
}

void TSDLLoader::Unload() {
    if (!handle_) return;
    std::lock_guard lock(heldMutex);
    UnbindSymbols(sdlTable);
    std::erase(heldPaths, path_);
    dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}
