#include "app/DisplayCheck.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

CDisplayCheck* g_pActiveCheck = nullptr; // the one watch while the application is built

} // namespace

CDisplayCheck::CDisplayCheck() {
    g_pActiveCheck = this;
    m_bActive = true;
    m_pPrevious = qInstallMessageHandler(&CDisplayCheck::Handle);
}

CDisplayCheck::~CDisplayCheck() {
    Release();
}

const char* CDisplayCheck::Message() {
    return "spacewarden: no display to open a window on; "
           "spacewarden-scan scans a folder without one";
}

void CDisplayCheck::Release() {
    if (!m_bActive)
        return;
    m_bActive = false;
    qInstallMessageHandler(m_pPrevious);
    g_pActiveCheck = nullptr;
    for (const HeldMessage& held : m_vHeld) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.m_strCategory.c_str());
        if (m_pPrevious != nullptr)
            m_pPrevious(held.m_nType, context, held.m_strText);
        else
            qt_message_output(held.m_nType, context, held.m_strText);
    }
    m_vHeld.clear();
}

void CDisplayCheck::Handle(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    CDisplayCheck* check = g_pActiveCheck;
    if (check == nullptr)
        return;
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        // No window system could be started; the messages held so far (the
        // connection that failed) belong to that one failure.
        std::fprintf(stderr, "%s\n", Message());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Any other fatal message goes its usual way, with what led to it.
        check->Release();
        qt_message_output(type, context, message);
        return;
    }
    check->m_vHeld.push_back(
        {type, context.category != nullptr ? context.category : "default", message});
}
