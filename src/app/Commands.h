#pragma once

#include <span>

// The texts of a command: its menu item, its status-bar prompt, its tool tip
// and, for the commands on the toolbar, the resource of its button image.
struct CommandText {
    unsigned m_nID;
    const char* m_szMenu;
    const char* m_szPrompt;
    const char* m_szTip;
    const char* m_szImage; // null when the command has no button
};

// Every command of the menu and the toolbar.
const CommandText* FindCommandText(unsigned id);
// The key of a command in portable text ("Ctrl+O"), or null when it has none.
const char* FindCommandShortcut(unsigned id);
// The toolbar's items in order; 0 is a separator.
std::span<const unsigned> ToolBarItems();
