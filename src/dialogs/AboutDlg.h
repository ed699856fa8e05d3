#pragma once

#include <QDialog>

class CLinkLabel;

// The About box: the program's name and version, notes and four links.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // The links, for whoever needs to reach them (their opener, in tests).
    CLinkLabel* VersionLink() const { return m_pVersionLink; }
    CLinkLabel* HomePageLink() const { return m_pHomePageLink; }
    CLinkLabel* UpdateLink() const { return m_pUpdateLink; }
    CLinkLabel* EmployerLink() const { return m_pEmployerLink; }

private:
    void DoDataExchange();
    void OnInitDialog();

    // Owned by the dialog as its children.
    CLinkLabel* m_pVersionLink = nullptr;
    CLinkLabel* m_pHomePageLink = nullptr;
    CLinkLabel* m_pUpdateLink = nullptr;
    CLinkLabel* m_pEmployerLink = nullptr;
};
