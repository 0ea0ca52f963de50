#pragma once

#include "widgets/sc-message-window.h"

#include <functional>

class QCheckBox;

// The file list's delete confirmation in the program's message-window look: a question with a
// "delete from disk as well" check box under it, a red "Delete" button and a default Cancel button.
// GUI thread only.
class SCFileDeleteBox : public SCMessageWindow {
    Q_OBJECT

public:
    enum Answer {
        Cancel,
        Delete,
    };

    // Answers confirm() in place of the user (it may tick the check box first). For tests; an
    // empty responder restores the real modal run.
    using Responder = std::function<Answer(SCFileDeleteBox& box)>;
    static void setResponder(Responder responder);

    SCFileDeleteBox(const QString& text, const QString& checkBoxText);

    // Runs the box modally, centred on the primary screen; true when the user clicked "Delete".
    bool confirm();
    // Whether the check box was ticked.
    bool deleteFromDisk() const;

private:
    QCheckBox* m_checkBox = nullptr;
};
