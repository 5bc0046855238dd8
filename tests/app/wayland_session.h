// What the Wayland test main found: empty when the window runs under the
// compositor it started, else why the tests are skipped.
#pragma once

#include <string>

namespace wayland {
const std::string& SkipReason();
} // namespace wayland
