#pragma once

#include <QMainWindow>

// The program's only top-level window.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;
};
