// The update list parser on arbitrary server answers, and the download rules
// on the addresses and folder lines it yields: a target never leaves the
// program's folder.
#include "aux/update_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TUpdateList list = ParseUpdateList(body);
    if (list.Addresses.size() != list.Folders.size()) std::abort();
    const QString program = QStringLiteral("/opt/movaro");
    for (qsizetype i = 0; i < list.Addresses.size(); ++i) {
        (void)IsAllowedUpdateAddress(QUrl(list.Addresses[i]));
        const auto target = UpdateDownloadTarget(program, list.Addresses[i], list.Folders[i]);
        if (target && !target->startsWith(program + QLatin1Char('/'))) std::abort();
        if (target && target->split(QLatin1Char('/')).contains(QStringLiteral(".."))) std::abort();
    }
    return 0;
}
