// Text form of the option records of a task: one "prefix.Field=value" line
// per field that differs from the encoder's reset value. Used by the
// command-line converter's dry run and by tests that compare tasks.
#pragma once

#include "engine/ff_encode.h"

#include <string>
#include <vector>

std::vector<std::string> DumpInputOptions(const TInputOptions& options, const std::string& prefix = "input");
std::vector<std::string> DumpOutputOptions(const TOutputOptions& options, const std::string& prefix = "output");
