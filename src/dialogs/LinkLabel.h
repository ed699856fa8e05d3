#pragma once

#include "platform/desktop/LinkOpener.h"

#include <QColor>
#include <QLabel>
#include <memory>

class QEnterEvent;

// The reason text of a link's result code, and the whole failure message.
QString OpenErrorReason(int code);
QString OpenErrorMessage(int code);

// A text that works as a link: underlined, in the link colour, the
// highlight colour while the pointer is over it and a second colour once its
// target has been opened; a hand cursor and a tool tip with the target; a
// click opens the target and reports a failure in a message box.
//
// The opener runs on a thread of its own (it may wait seconds for the
// desktop's opener) and reports back to the label on the user-interface
// thread; clicks while it runs start no second one. The opener object is
// shared with that thread, so a label closed meanwhile leaves it valid.
class CLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit CLinkLabel(const QString& text, QWidget* parent = nullptr);
    ~CLinkLabel() override;

    // Finishes the set-up once the owner has given the label its text,
    // geometry and alignment: an empty target becomes the text and an empty
    // text the target, then the font, the size, the cursor and the tool tip.
    void PreSubclassWindow();

    void SetTarget(const QString& target);
    const QString& GetTarget() const { return m_strTarget; }
    void SetOpened(bool opened);
    bool IsOpened() const { return m_bOpened; }
    bool IsHot() const { return m_bHot; }
    // The colour the text is drawn in now.
    QColor TextColour() const;

    // Replaces how targets are opened (the desktop's way by default).
    void SetOpener(std::unique_ptr<CLinkOpener> opener);
    // Opens on the calling thread and returns a result code; above 32 means
    // opened. The show command of the opened window is the desktop's business
    // and is not passed on.
    int OpenTarget(const QString& target);
    void ShowOpenError(int code);
    // True from a click until its opener has reported.
    bool IsOpenPending() const { return m_bOpenPending; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnLabelClicked();
    void OnOpenFinished(int result);
    void FitToText();
    void SetHot(bool hot);
    void ApplyColour();

    const QColor m_crNormal{0, 0, 238};
    const QColor m_crOpened{85, 26, 139};
    const QColor m_crHot;
    bool m_bHot = false;
    bool m_bOpened = false;
    const bool m_bUnderlined = true;
    const bool m_bFitToText = true;
    bool m_bSetUp = false;
    bool m_bOpenPending = false;
    QString m_strTarget;
    std::shared_ptr<CLinkOpener> m_pOpener;
};
