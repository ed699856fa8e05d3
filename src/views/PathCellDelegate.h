#pragma once

#include <QStyledItemDelegate>

// Draws a cell of names or paths: on one line, cut in the middle when it is
// too narrow (the end of a path is what tells folders apart), and shows the
// cell's tool tip, the full text, only while the text is cut.
class CPathCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // A cell whose tool tip says more than its text (why a folder was not
    // walked) answers true to this role: its tip shows even when nothing is cut.
    static constexpr int ROLE_TIP_ALWAYS = Qt::UserRole + 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text of the cell at `index` as drawn into `option`'s rectangle.
    QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    // True when the text of `option` does not fit into its text rectangle.
    bool IsCut(const QStyleOptionViewItem& option) const;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // Where the cell's text is drawn, for `option` as initStyleOption leaves it.
    virtual QRect TextRect(const QStyleOptionViewItem& option) const;
};
