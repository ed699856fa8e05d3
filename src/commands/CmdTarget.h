#pragma once

// The state an update handler gives a command: the one QAction that the menu
// and the toolbar share is set from it.
struct CCmdUI {
    explicit CCmdUI(unsigned id) : m_nID(id) {}
    void Enable(bool enabled = true) { m_bEnabled = enabled; }
    // A check mark (a toggle such as "Lower folders first").
    void SetCheck(bool checked = true) {
        m_bChecked = checked;
        m_bRadio = false;
    }
    // A radio mark (one of a group such as the view modes).
    void SetRadio(bool checked = true) {
        m_bChecked = checked;
        m_bRadio = true;
    }

    unsigned m_nID;
    bool m_bEnabled = true;
    bool m_bChecked = false;
    bool m_bRadio = false;
};

// Something that handles commands by id. OnCmdMsg runs the command and
// OnUpdateCmdUI fills its state; each returns true when this target handles
// the id, so a router can offer the id to the next target otherwise.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual bool OnCmdMsg(unsigned id) = 0;
    virtual bool OnUpdateCmdUI(CCmdUI& ui) = 0;
};
