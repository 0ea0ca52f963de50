#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The program's modal message box: frameless and dark, a centred title, an icon for the kind of
// message, a word-wrapped text and a right-aligned row of standard buttons. Callers translate the
// title and text; the window translates its own button texts. GUI thread only.
class SCMessageWindow : public QDialog {
    Q_OBJECT

public:
    enum MessageType {
        Information = 0,
        Warning = 1,
        Critical = 2,
        Question = 3,
    };

    // The values of the same-named QMessageBox buttons; 0 means no button.
    enum StandardButton {
        Ok = 0x400,
        Yes = 0x4000,
        No = 0x10000,
        Cancel = 0x400000,
    };
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)

    // Answers a window's exec() in place of the user: returns the button to click, or 0 to reject
    // the window as the Escape key does. For tests; an empty responder restores the real exec().
    using Responder = std::function<StandardButton(SCMessageWindow& window)>;
    static void setResponder(Responder responder);

    explicit SCMessageWindow(QWidget* parent = nullptr);
    ~SCMessageWindow() override;

    void setMessageType(MessageType type);
    void setTitle(const QString& title);
    void setMessage(const QString& text);
    // Replaces the button row; buttons appear in the order Yes, No, OK, Cancel.
    void setStandardButtons(StandardButtons buttons);
    // Relabels a button made by setStandardButtons; a button not shown is ignored.
    void setButtonText(StandardButton button, const QString& text);
    // The smaller size of the quit confirmation.
    void setCompactLayout();
    // The button that ended the window, 0 while none was clicked (also after Escape).
    StandardButton clickedButton() const;

    int exec() override;

    // Show a message centred on the parent (the primary screen without one) and return the
    // clicked button, or 0 when the window was closed without one.
    static StandardButton information(
        QWidget* parent, const QString& title, const QString& text, StandardButtons buttons);
    static StandardButton warning(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons);
    // Shows a message with an OK button centred on the parent (the primary screen while the parent is
    // off screen) and returns at once, for what runs unattended; the window deletes itself when it is
    // closed.
    static SCMessageWindow* notify(MessageType type, QWidget* parent, const QString& title, const QString& text);

protected:
    // The button made by setStandardButtons, or null when it is not shown.
    QPushButton* button(StandardButton button) const;
    // Adds `widget` under the message text, lined up with it.
    void addBelowMessage(QWidget* widget);
    // Sizes the window to its contents and centres it on `parent` (the primary screen without one).
    void placeCentredOn(const QWidget* parent);

private Q_SLOTS:
    void onButtonClicked();

private:
    void buildWidgetTree();
    void applyStyleSheet();
    static StandardButton run(
        MessageType type, QWidget* parent, const QString& title, const QString& text, StandardButtons buttons);

    QWidget* m_titleWidget = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QHBoxLayout* m_messageLayout = nullptr;
    QHBoxLayout* m_buttonLayout = nullptr;
    QHash<int, QPushButton*> m_buttons;
    int m_messageType = Information;
    int m_clickedButton = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SCMessageWindow::StandardButtons)
