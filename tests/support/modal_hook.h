// Window tests: answers every modal dialog the application shows, so no test waits for a person. Each dialog
// is recorded (its type's name and its title); a test may queue an answer of its own for the next dialogs (it
// sees the dialog, may change it, and returns the button that ends it); without one a dialog ends with OK.
//
// Interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace qrtest {

class ModalDialogAnswers : public wxModalDialogHook {
public:
    struct Shown {
        std::string typeName;  // typeid(...).name() of the dialog
        std::string title;
    };
    using Answer = std::function<int(wxDialog* dialog)>;

    static ModalDialogAnswers& Get() {
        static ModalDialogAnswers hook;
        return hook;
    }

    void Queue(Answer answer) { m_answers.push_back(std::move(answer)); }
    std::vector<Shown>& Dialogs() { return m_shown; }
    // Forgets the answers not used yet (the record of shown dialogs stays).
    void DropAnswers() { m_answers.clear(); }
    void Clear() {
        m_shown.clear();
        m_answers.clear();
    }

protected:
    int Enter(wxDialog* dialog) override {
        m_shown.push_back({typeid(*dialog).name(), dialog->GetTitle().utf8_string()});
        if (m_answers.empty()) return wxID_OK;
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer(dialog);
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<Answer> m_answers;
    std::vector<Shown> m_shown;
};

}  // namespace qrtest
