// The uninstall list reader on arbitrary file contents. Only the reading is
// driven: working through the list deletes files.
#include "uninstall_list.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/movaro-fuzz-uninstall-" + std::to_string(getpid()) + ".txt";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    std::vector<std::string> lines;
    if (!uninstall::readLines(file, lines)) std::abort();
    for (const std::string& line : lines) {
        if (line.find('\n') != std::string::npos) std::abort();
    }
    (void)uninstall::isUninstallList(lines);
    return 0;
}
