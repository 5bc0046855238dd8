// The profile catalog reader on arbitrary text: it either loads a sorted table
// or reports the line where reading stopped, and never reads past its input.
#include "profiles/profile_catalog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TProfileTable table;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TCatalogStatus status = table.LoadCatalogText(text);
    if (status == csLoaded) {
        if (table.LastCatalogIndex() != table.Count() - 1) std::abort();
        int previous = INT32_MIN;
        for (const TFormat& format : table) {
            if (format.categoryid < previous) std::abort();
            previous = format.categoryid;
        }
        (void)DefaultProfileIndex(table, static_cast<int>(size));
        (void)StoredProfileIndex(table, table.Count());
    } else {
        if (!table.Empty() || table.LastCatalogIndex() != -1) std::abort();
        (void)CatalogFailureMessage(status, table.ErrorText());
    }
    return 0;
}
