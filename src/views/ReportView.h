#pragma once

#include "views/PathCellDelegate.h"

#include <QHeaderView>
#include <QTableView>

// A header that draws a section's glyph (the sort marker) beside its
// heading's text, on the side the column's figures align to: after a
// right-aligned heading at the section's right edge, after a left-aligned
// one right behind its text. The style would put it at the left edge, where
// it reads as part of the column before.
class CReportHeader : public QHeaderView {
public:
    explicit CReportHeader(QWidget* parent = nullptr);

    // Where the glyph and the heading's text of `logicalIndex` are drawn, in
    // the header's coordinates; an empty glyph rectangle when it has none.
    QRect GlyphRect(int logicalIndex) const;
    QRect HeadingTextRect(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // The label's rectangle, the glyph's, and the glyph, for a section at `rect`.
    struct Layout {
        QRect m_rcText;
        QRect m_rcGlyph;
        QIcon m_glyph;
    };
    Layout LayOut(const QRect& rect, int logicalIndex) const;
};

// Makes a table view behave like a list in report mode: one selected row at
// a time, whole rows selected, no grid, no row header, rows of one fixed
// height (which keeps a million rows cheap to lay out), header clickable.
void SetUpReportView(QTableView& view);

// A table view whose Home and End keys go to the first and last row, as in a
// list, instead of to the first and last column of the current row, and
// whose type-ahead search looks at the first column whichever cell is current.
// Its first column holds names or paths: they are cut in the middle.
class CReportTableView : public QTableView {
public:
    explicit CReportTableView(QWidget* parent = nullptr);
    ~CReportTableView() override;

    void keyboardSearch(const QString& search) override;

    // The first column takes what the others leave of the viewport's width,
    // and never less than `share` of it: the other columns scroll instead,
    // so that names stay readable in a narrow window. 0 leaves the column
    // to the header.
    void SetFirstColumnShare(double share);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;

private:
    void FitFirstColumn();

    CPathCellDelegate m_pathDelegate;
    double m_dFirstColumnShare = 0;
    bool m_bFitting = false;
};
