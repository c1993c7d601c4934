// Drives a modal dialog from inside its own loop: `inside` runs once the dialog of type T is
// on screen, however long it takes to come up; a dialog still open after it is ended, so no
// test waits for ever.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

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

// Actions waiting for their modal dialog. Each is taken by the first dialog it accepts that
// begins to run modally, whenever that is, and runs once the dialog's loop runs: no watch
// gives up before a slow dialog comes. A dialog that a given-up action would have taken is
// ended as it comes; a modal dialog nothing takes is ended once an action has waited
// kDialogWaitMs in vain (it stands in front of the one awaited).
class ModalActions : public wxModalDialogHook {
public:
    using Accepts = std::function<bool(wxDialog&)>;
    using Action = std::function<void(wxDialog&)>;

    static ModalActions& Instance()
    {
        // Never destroyed: dialogs may still end while the program exits.
        static ModalActions* actions = [] {
            auto* a = new ModalActions;
            a->Register();
            return a;
        }();
        return *actions;
    }

    // The action's ticket.
    int Add(Accepts accepts, Action action)
    {
        m_pending.push_back({++m_lastTicket, std::move(accepts), std::move(action), std::chrono::steady_clock::now()});
        if (!m_watchdog.IsRunning())
            m_watchdog.Start(500);
        return m_lastTicket;
    }
    // An action not taken yet is dropped; a dialog it would have taken is ended when it comes.
    // True when it had been taken.
    bool Withdraw(int ticket)
    {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->ticket == ticket) {
                m_lateClosers.push_back(std::move(it->accepts));
                m_pending.erase(it);
                return false;
            }
        return true;
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto state = std::make_shared<bool>(false); // the dialog's loop has ended
        m_open.push_back({dialog, state});
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->accepts(*dialog)) {
                Action action = std::move(it->action);
                m_pending.erase(it);
                RunWhenModal(dialog, state, std::move(action));
                return wxID_NONE;
            }
        for (const Accepts& late : m_lateClosers)
            if (late(*dialog)) {
                RunWhenModal(dialog, state, [](wxDialog& d) {
                    ADD_FAILURE() << "a dialog came up after its test had given up on it";
                    d.EndModal(wxID_CANCEL);
                });
                return wxID_NONE;
            }
        m_untaken.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        std::erase(m_untaken, dialog);
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (it->dialog == dialog) {
                *it->ended = true;
                m_open.erase(it);
                break;
            }
    }

private:
    struct Pending {
        int ticket;
        Accepts accepts;
        Action action;
        std::chrono::steady_clock::time_point since;
    };
    struct Open {
        wxDialog* dialog;
        std::shared_ptr<bool> ended;
    };

    ModalActions()
    {
        m_watchdog.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Watch(); });
    }

    // The hook is told before the dialog's loop begins: the action runs from inside the loop,
    // looked for by a timer (a posted call that posts itself again could keep the dispatch of
    // posted calls busy before the loop has begun).
    class ModalStart : public wxTimer {
    public:
        ModalStart(wxDialog* dialog, std::shared_ptr<bool> ended, Action action)
            : m_dialog(dialog), m_ended(std::move(ended)), m_action(std::move(action))
        {
            Start(10);
        }
        void Notify() override
        {
            if (m_done)
                return;
            if (m_dialog && !*m_ended && !m_dialog->IsModal())
                return;
            m_done = true;
            Stop();
            if (!m_dialog || *m_ended)
                ADD_FAILURE() << "the dialog ended before it ran modally";
            else
                m_action(*m_dialog);
            wxTheApp->CallAfter([this] { delete this; });
        }

    private:
        wxWeakRef<wxDialog> m_dialog;
        std::shared_ptr<bool> m_ended;
        Action m_action;
        bool m_done = false;
    };
    static void RunWhenModal(wxDialog* dialog, std::shared_ptr<bool> ended, Action action)
    {
        new ModalStart(dialog, std::move(ended), std::move(action));
    }

    void Watch()
    {
        if (m_pending.empty()) {
            m_watchdog.Stop();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        bool overdue = false;
        for (const Pending& p : m_pending)
            overdue = overdue || now - p.since > std::chrono::milliseconds(kDialogWaitMs);
        if (!overdue || m_untaken.empty())
            return;
        for (wxDialog* d : std::vector<wxDialog*>(m_untaken))
            if (d->IsModal()) {
                ADD_FAILURE() << "a dialog nothing waited for stood open while another was awaited";
                d->EndModal(wxID_CANCEL);
            }
    }

    std::list<Pending> m_pending;
    std::vector<Accepts> m_lateClosers;
    std::vector<Open> m_open;
    std::vector<wxDialog*> m_untaken;
    wxTimer m_watchdog;
    int m_lastTicket = 0;
};

template <class T>
bool IsDialogOf(wxDialog& d)
{
    return dynamic_cast<T*>(&d) != nullptr;
}

// Runs `inside` once a modal dialog of type T that `open` runs is up; true when it ran.
// `open` may run the dialog itself, or bring it up later (a real click): then the test waits
// for it, up to kDialogWaitMs.
template <class T>
bool WithModal(const std::function<void()>& open, const std::function<void(T&)>& inside)
{
    bool ran = false;
    const int ticket = ModalActions::Instance().Add(IsDialogOf<T>, [&](wxDialog& d) {
        ran = true;
        inside(*dynamic_cast<T*>(&d));
        if (d.IsModal()) {
            ADD_FAILURE() << "the dialog did not close";
            d.EndModal(wxID_CANCEL);
        }
    });
    open();
    PumpUntil([&] { return ran; });
    if (!ModalActions::Instance().Withdraw(ticket))
        ADD_FAILURE() << "no modal dialog came up";
    return ran;
}

// Runs `inside` once the dialog that `find` returns is up and modal, also when `press` is a
// real click whose modal loop begins inside the test's own event pumping; true when it ran. A
// dialog still open after `inside` is ended.
template <class T>
bool WithWatchedModal(const std::function<T*()>& find, const std::function<void()>& press,
                      const std::function<void(T&)>& inside)
{
    bool seen = false;
    const int ticket = ModalActions::Instance().Add(IsDialogOf<T>, [&](wxDialog& dialog) {
        seen = true;
        T& d = *dynamic_cast<T*>(&dialog);
        if (find() != &d) {
            ADD_FAILURE() << "another dialog of the kind came up";
        } else {
            PumpFor(300); // the dialog settles where it is shown before anything is clicked in it
            inside(d);
        }
        if (d.IsModal())
            d.EndModal(wxID_CANCEL);
    });
    press();
    PumpUntil([&] { return seen; });
    ModalActions::Instance().Withdraw(ticket);
    PumpFor(200);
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
