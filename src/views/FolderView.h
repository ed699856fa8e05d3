#pragma once

#include "app/CmdTarget.h"

#include <QWidget>

// Shows the current folder tree in the main window's client area.
class CFolderView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    explicit CFolderView(QWidget* parent = nullptr);
    ~CFolderView() override;

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;
};
