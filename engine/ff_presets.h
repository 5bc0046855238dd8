// The embedded preset table: the libx264 presets of the option vocabulary,
// written in option names that this FFmpeg's libx264 wrapper accepts.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (name, text) pairs; each text is a list of name=value lines.
const std::vector<std::pair<std::string, std::string>>& EmbeddedPresetTable();
