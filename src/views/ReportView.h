#pragma once

class QTableView;

// Makes a table view behave like a list in report mode: one selected row at
// a time, whole rows selected, no grid, no row header, rows of one fixed
// height (which keeps a million rows cheap to lay out), header clickable.
void SetUpReportView(QTableView& view);
