/*
 * Keeps one process-wide handler and hands it the texts.
 */
#include "engine/MessageBox.h"

#include "engine/Utilities.h"

namespace {
MessageBoxHandler& Handler()
{
    // Created on first use, so even static initialisers may call in.
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    Handler() = std::move(handler);
}

void ShowMessageBox(const std::string& text)
{
    if (Handler())
        Handler()(text);
    else
        AppendLog(text);
}
