// Pictures of the profile picker: one icon per profile icon name ("MP4",
// "IPHONE4", ...) and one per category number (the picker's top level and
// the profile bar). Drawn as SVG by tools/make_profile_icons.py and compiled
// into the program's resources; rendered here at any size.
//
// QIcon and QPixmap need the GUI thread and a QGuiApplication; the QImage
// functions work anywhere.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

// True when the program has a picture for the name (case-sensitive, as the
// catalog writes it).
bool HasProfileIcon(const QString& iconName);
// Every profile icon name the program has a picture for, sorted.
QStringList ProfileIconNames();

// A profile's icon; a null icon (or picture) for a name without a picture.
QIcon ProfileIcon(const QString& iconName);
QPixmap ProfilePixmap(const QString& iconName, int size);
QImage ProfileIconImage(const QString& iconName, int size);

// The category icons: 0 "Recent" to 15 "User Defined"; null outside.
QIcon CategoryIcon(int category);
QPixmap CategoryPixmap(int category, int size);
QImage CategoryIconImage(int category, int size);
