// The folder for a fuzz target's scratch file: TMPDIR (scripts/fuzz.sh gives
// each run a folder of its own, removed at its end), else /tmp.
#pragma once

#include <cstdlib>
#include <string>

inline std::string ScratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}
