#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

// Watches the construction of the QApplication. When Qt cannot open its
// window system (no display, or one that cannot be reached), Qt would abort
// with a hint to reinstall; instead the program says in one line that it
// needs a display, names the headless tool, and exits with status 1. The
// platform's own messages of that moment are held back, and passed on once
// the application exists.
//
// Qt takes a plain function as its message handler, so the one watch that
// exists while the application is built is reachable from that function; it
// lives on main's stack and only then.
class CDisplayCheck {
public:
    CDisplayCheck();
    ~CDisplayCheck();
    CDisplayCheck(const CDisplayCheck&) = delete;
    CDisplayCheck& operator=(const CDisplayCheck&) = delete;

    // The application exists: the held messages go to the previous handler,
    // which is put back.
    void Release();

    // The line the program prints when it has no display.
    static const char* Message();

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    struct HeldMessage {
        QtMsgType m_nType;
        std::string m_strCategory;
        QString m_strText;
    };
    QtMessageHandler m_pPrevious = nullptr;
    std::vector<HeldMessage> m_vHeld;
    bool m_bActive = false;
};
