// The uninstall list reader and its check on arbitrary file contents. Only
// the reading and the check are driven: working through the list deletes
// files. An accepted list names plain components only; a refused one names
// its line and the reason.
#include "fuzz/scratch_folder.h"
#include "uninstall/uninstall_list.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = ScratchFolder() + "/movaro-fuzz-uninstall-" + std::to_string(getpid()) + ".txt";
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

    const uninstall::Installation installation{"/opt/v[12]", "bin", true};
    std::vector<uninstall::Entry> entries;
    size_t bad = 0;
    std::string why;
    if (uninstall::checkList(lines, installation, entries, bad, why)) {
        if (!lines.empty() && entries.size() != lines.size() - 1) std::abort();
        for (const auto& entry : entries)
            for (const auto& part : entry.parts)
                if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) std::abort();
    } else if (bad == 0 || bad >= lines.size() || why.empty() || !entries.empty()) {
        std::abort();
    }
    return 0;
}
