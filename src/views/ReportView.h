#pragma once

#include "views/PathCellDelegate.h"

#include <QTableView>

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
    double m_nFirstColumnShare = 0;
    bool m_bFitting = false;
};
