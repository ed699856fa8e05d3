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
    CLinkLabel* VersionLink() const { return m_linkVersion; }
    CLinkLabel* HomePageLink() const { return m_linkHomePage; }
    CLinkLabel* UpdateLink() const { return m_linkUpdate; }
    CLinkLabel* EmployerLink() const { return m_linkEmployer; }

private:
    void DoDataExchange();
    void OnInitDialog();

    // Owned by the dialog as its children.
    CLinkLabel* m_linkVersion = nullptr;
    CLinkLabel* m_linkHomePage = nullptr;
    CLinkLabel* m_linkUpdate = nullptr;
    CLinkLabel* m_linkEmployer = nullptr;
};
