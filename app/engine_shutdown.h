// Closing the main window stops its engine components: the player is
// silenced, the encoder's handlers are detached and it is stopped (waiting
// for its workers), the player's handlers are detached and the probe decoder
// is freed. The encoder's Tag marks a close already done, so a second close
// (from the tray and from the menu) stops nothing.
#pragma once

#include "engine/ff_base.h"

// What the window's components do when it closes.
class EngineShutdown {
public:
    virtual ~EngineShutdown() = default;
    virtual void setPlayerVolume(int volume) = 0;
    virtual void detachEncoderHandlers() = 0;
    virtual void stopEncoder(bool wait) = 0;
    virtual void detachPlayerHandlers() = 0;
    virtual void freeProbeDecoder() = 0;
};

// Runs the closing steps in order; `encoder` carries the Tag guard (null:
// no encoder, so nothing to detach or stop). Returns false when a step threw: the caller
// beeps and closes anyway.
bool runEngineShutdown(TFFBaseComponent* encoder, EngineShutdown& parts);
