#pragma once

#include <QMessageBox>

#include <functional>

// The file list's delete confirmation: a question with a "delete from disk as well" check box, a
// "Delete" button and a default Cancel button, styled by the given style sheet. GUI thread only.
class SCFileDeleteBox : public QMessageBox {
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

    SCFileDeleteBox(const QString& text, const QString& checkBoxText, const QString& styleSheet);

    // Runs the box modally; true when the user clicked "Delete".
    bool confirm();
    // Whether the check box was ticked.
    bool deleteFromDisk() const;

private:
    QPushButton* m_deleteButton = nullptr;
};
