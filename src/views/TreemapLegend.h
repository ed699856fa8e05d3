#pragma once

#include <QWidget>

// The key to the treemap's colours: one swatch per group of files and one
// for the grey of what is too small to draw, in a small grid.
class CTreemapLegend : public QWidget {
    Q_OBJECT

public:
    explicit CTreemapLegend(QWidget* parent = nullptr);
};
