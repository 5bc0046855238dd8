// Run-time binding of SDL2, used for sound only (player output, the
// completion sound).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

// clang-format off
#define MOVARO_SDL_SYMBOLS(F)                                                                           \
    F(SDL_Init) F(SDL_InitSubSystem) F(SDL_QuitSubSystem) F(SDL_WasInit) F(SDL_Quit) F(SDL_GetError)     \
    F(SDL_OpenAudioDevice) F(SDL_CloseAudioDevice) F(SDL_PauseAudioDevice) F(SDL_LockAudioDevice)        \
    F(SDL_UnlockAudioDevice) F(SDL_GetAudioDeviceStatus) F(SDL_MixAudioFormat) F(SDL_QueueAudio)          \
    F(SDL_GetQueuedAudioSize) F(SDL_ClearQueuedAudio) F(SDL_LoadWAV_RW) F(SDL_RWFromFile) F(SDL_FreeWAV)  \
    F(SDL_GetCurrentAudioDriver) F(SDL_Delay) F(SDL_GetTicks) F(SDL_SetHint)
// clang-format on

namespace sdl {
#define MOVARO_SDL_DECLARE(name) extern decltype(&::name) name;
MOVARO_SDL_SYMBOLS(MOVARO_SDL_DECLARE)
#undef MOVARO_SDL_DECLARE
} // namespace sdl

// Owner of a sound loaded by SDL_LoadWAV_RW.
struct SdlWavDeleter {
    void operator()(Uint8* p) const { sdl::SDL_FreeWAV(p); }
};
using SdlWavPtr = std::unique_ptr<Uint8, SdlWavDeleter>;

// One SDL library held by one owner; the same file cannot be held by two
// loaders at once ("%s alreay loaded in another instance.").
class TSDLLoader {
public:
    TSDLLoader() = default;
    ~TSDLLoader();
    TSDLLoader(const TSDLLoader&) = delete;
    TSDLLoader& operator=(const TSDLLoader&) = delete;

    // Loads folder/name (or name through the system search when the folder
    // does not hold it) and binds every entry of the sdl table.
    bool LoadSDL(const std::string& folder, const std::string& name = DefaultName());
    bool Loaded() const { return handle_ != nullptr; }
    void Unload();
    const std::string& LastError() const { return lastError_; }
    const std::string& Path() const { return path_; }

    static std::string DefaultName() { return "libSDL2-2.0.so.0"; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string lastError_;
};
