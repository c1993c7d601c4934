// Drives a modal dialog from inside its own loop: `inside` runs once the dialog of type T is
// on screen; a dialog still open after it is ended, so no test waits for ever.
#pragma once

#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "support/GuiTestApp.h"

template <class T>
T* FindTopLevel()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w))
            if (!t->IsBeingDeleted())
                return t;
    return nullptr;
}

// Runs `inside` once a modal dialog of type T that `open` runs is up (looking again for up to
// five seconds, as some dialogs take a moment to come up); true when it ran.
template <class T>
bool WithModal(const std::function<void()>& open, const std::function<void(T&)>& inside)
{
    bool ran = false;
    int tries = 0;
    std::function<void()> look = [&] {
        T* dlg = FindTopLevel<T>();
        if (!dlg || !dlg->IsModal()) {
            if (++tries < 50) {
                wxTheApp->CallAfter([&] {
                    PumpFor(100);
                    look();
                });
                return;
            }
            ADD_FAILURE() << "no modal dialog came up" << (dlg ? " (one is shown, not modal)" : "");
            return;
        }
        ran = true;
        inside(*dlg);
        if (dlg->IsModal()) {
            ADD_FAILURE() << "the dialog did not close";
            dlg->EndModal(wxID_CANCEL);
        }
    };
    wxTheApp->CallAfter([&] {
        PumpFor(100);
        look();
    });
    open();
    // A dialog that never came up: the looks still queued run out here.
    for (int i = 0; i < 60 && !ran && tries < 50; ++i)
        PumpFor(100);
    return ran;
}

// Runs `inside` once the dialog that `find` returns is up and modal, watched by a timer, so
// that it also runs when `press` is a real click whose modal loop begins inside the test's own
// event pumping; true when it ran. A dialog still open after `inside` is ended.
template <class T>
bool WithWatchedModal(const std::function<T*()>& find, const std::function<void()>& press,
                      const std::function<void(T&)>& inside)
{
    bool seen = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        T* d = find();
        if (!d || seen || !d->IsModal())
            return;
        seen = true;
        PumpFor(300); // the dialog settles where it is shown before anything is clicked in it
        inside(*d);
        if (d->IsModal())
            d->EndModal(wxID_CANCEL);
    });
    watch.Start(50);
    press();
    for (int i = 0; i < 60 && !seen; ++i)
        PumpFor(100);
    PumpFor(200);
    watch.Stop();
    return seen;
}

template <class T>
bool WithWatchedModal(const std::function<void()>& press, const std::function<void(T&)>& inside)
{
    return WithWatchedModal<T>([] { return FindTopLevel<T>(); }, press, inside);
}

// Clicks a button of a dialog as the user does (its click event).
inline void ClickButton(wxWindow& dlg, int id)
{
    wxWindow* button = dlg.FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Sends a key to the dialog as it is typed (through the dialog's key hook).
inline void PressKey(wxWindow& dlg, int key)
{
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    press.SetEventObject(&dlg);
    dlg.GetEventHandler()->ProcessEvent(press);
}
