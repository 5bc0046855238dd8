// Common base of the engine components and the engine's exception type.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Failures deep inside the engine; caught at the component boundary and kept
// in the component's LastError.
class FFmpegException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Library sets: bit i selects library i of the loader's table.
enum : uint8_t {
    LibSetEncoder = 0xFB, // all but avdevice
    LibSetDecoder = 0xF3, // all but avdevice and avfilter
    LibSetPlayer = 0xFB,  // all but avdevice
    LibSetAll = 0xFF,     // program end
};

class TFFBaseComponent {
public:
    explicit TFFBaseComponent(uint8_t librarySet = 0) : librarySet_(librarySet) {}
    virtual ~TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

    // Published texts of every component.
    std::string About() const { return "Movaro FFmpeg components"; }
    virtual std::string Version() const { return "3.9"; }

    // Free use by the owner (the main window marks a closing encoder with -1).
    int Tag = 0;

    // Sets the shared library folder and binds the component's library set.
    // On failure LastError holds the loader's text.
    virtual bool LoadLibraries(const std::string& folder);
    // Sets the folder and starts opening the set in the background
    // (TFFLoader::PreloadLibrarySet); LoadLibraries still binds it.
    void PreloadLibraries(const std::string& folder);
    virtual bool LibrariesLoaded() const;

    const std::string& LastError() const { return lastError_; }
    uint8_t LibrarySet() const { return librarySet_; }

protected:
    void SetLastError(std::string text) { lastError_ = std::move(text); }

    uint8_t librarySet_;
    std::string lastError_;
};
