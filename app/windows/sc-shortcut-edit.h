#pragma once

#include <QKeySequenceEdit>

// A key-sequence editor that takes one key combination: the edit ends as soon as a combination
// (a key with its modifiers) has been pressed, without the base editor's one-second wait for more.
// GUI thread only.
class SCShortcutEdit : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit SCShortcutEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
