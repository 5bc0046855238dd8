// Readable desktop requests in GoogleTest failure messages.
#pragma once

#include "widgets/desktop_services.h"

#include <ostream>

inline void PrintTo(const RecordingDesktopServices::Call& call, std::ostream* out) {
    *out << call.action.toStdString() << '(' << call.argument.toStdString() << ')';
}
