// The application's style sheet: one light, quiet look for every window.
#pragma once

#include <QString>

QString appStyleSheet();
