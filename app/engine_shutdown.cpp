/*
 * Runs the closing steps in order and turns an exception from one of them into a log line and
 * false.
 */
#include "app/engine_shutdown.h"

#include "engine/ff_log.h"

#include <exception>

bool runEngineShutdown(TFFBaseComponent* encoder, EngineShutdown& parts) {
    try {
        parts.setPlayerVolume(0);
        if (encoder && encoder->Tag == -1) return true;
        if (encoder) {
            parts.detachEncoderHandlers();
            // Set before the wait, so a second close during or after stopEncoder ends at the check
            // above.
            encoder->Tag = -1;
            parts.stopEncoder(true);
        }
        parts.detachPlayerHandlers();
        parts.freeProbeDecoder();
        return true;
    } catch (const std::exception& e) {
        FFLogFmt(nullptr, llError, "closing the main window: %s", e.what());
    } catch (...) {
        FFLog(nullptr, llError, "closing the main window: unknown error");
    }
    return false;
}
