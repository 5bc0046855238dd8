// The engine's preview window: a small always-on-top tool window that shows
// the picture being encoded, titled with its time. The engine has no windows
// of its own; the application installs a factory that makes them. Every call
// below is made on the main thread (the engine posts them there, see
// main_thread.h).
#pragma once

#include "engine/ff_bitmap.h"

#include <functional>
#include <memory>
#include <string>

class TPreviewWindow {
public:
    virtual ~TPreviewWindow() = default;
    // Shows the picture (copied: the bitmap is only valid during the call),
    // sized to the picture; the first call centres the window on the screen.
    virtual void Show(const TBitmap& bitmap, const std::string& title) = 0;
    // Hides the window without reporting a close by the user.
    virtual void Close() = 0;
    // Called when the user closed the window; the engine then switches the
    // preview of that task off.
    std::function<void()> OnClosed;
};

using TPreviewWindowFactory = std::function<std::unique_ptr<TPreviewWindow>()>;

// Installs the factory (an empty one removes it: previews are then not shown).
void SetPreviewWindowFactory(TPreviewWindowFactory factory);
// A new window, or null when no factory is installed.
std::unique_ptr<TPreviewWindow> CreatePreviewWindow();
