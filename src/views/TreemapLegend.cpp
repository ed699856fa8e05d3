#include "views/TreemapLegend.h"

#include "views/FileGroups.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

constexpr int kColumns = 3;

QLabel* Swatch(std::uint32_t colour, QWidget* parent) {
    const int side = parent->fontMetrics().height() * 2 / 3;
    QPixmap pixmap(side, side);
    pixmap.fill(QColor::fromRgb(colour));
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

CTreemapLegend::CTreemapLegend(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    const auto add = [&](int index, std::uint32_t colour, const QString& text) {
        const int row = index / kColumns;
        const int column = (index % kColumns) * 2;
        grid->addWidget(Swatch(colour, this), row, column);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("legend%1").arg(index));
        grid->addWidget(label, row, column + 1);
    };
    for (int group = 0; group < FILE_GROUP_COUNT; ++group) {
        const std::string_view name = FileGroupName(FileGroup(group));
        add(group, FileGroupColour(FileGroup(group)),
            QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    add(FILE_GROUP_COUNT, kRemainderColour, tr("Too small to show"));
    for (int column = 1; column < kColumns * 2; column += 2)
        grid->setColumnStretch(column, 1);
}
