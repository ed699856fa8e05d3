#include "views/FolderView.h"

CFolderView::CFolderView(QWidget* parent) : QWidget(parent) {}

CFolderView::~CFolderView() = default;

bool CFolderView::OnCmdMsg(unsigned) {
    return false;
}

bool CFolderView::OnUpdateCmdUI(CCmdUI&) {
    return false;
}
