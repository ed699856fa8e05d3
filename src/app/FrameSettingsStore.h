#pragma once

#include "app/FrameSettings.h"

#include <QSettings>
#include <QString>

// The part of the settings that does not depend on where they are stored:
// each system's store (posix/ a file, win32/ the registry) opens a QSettings
// and hands it here.

// The settings that `settings` holds; each value that is missing, damaged or
// out of range stays at its default.
FrameSettings ReadFrameSettings(const QSettings& settings);
// Puts every setting into `settings`, as text and numbers only.
void WriteFrameSettings(QSettings& settings, const FrameSettings& saved);
// One line on stderr about the settings, with the application's prefix.
void ComplainAboutSettings(const QString& what);
