#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <vector>

// Splits a strip of equally wide images from the views' resources into its
// images; pixels of `maskColour` become transparent. A missing resource gives
// no images, so the caller draws without them.
std::vector<QPixmap> LoadImageStrip(const QString& resource, int imageWidth,
                                    const QColor& maskColour = QColor(255, 0, 0));

// Resource paths of the two strips.
inline const char* const STATE_GLYPHS_RESOURCE = ":/views/state_glyphs.xpm";
inline const char* const HEADER_GLYPHS_RESOURCE = ":/views/header_glyphs.xpm";
