#pragma once

#include <QMenu>

// The dark, rounded pop-up menu of the main window's menu button. Per action it can show a
// right-aligned hint text or a small on/off switch, both stored on the action itself.
class AppMenu : public QMenu {
public:
    explicit AppMenu(QWidget* parent = nullptr);
    explicit AppMenu(const QString& title, QWidget* parent = nullptr);
    ~AppMenu() override;

    // Call after the actions and their texts are in place: both recompute the minimum width.
    void setTrailingText(QAction* action, const QString& text);
    // The switch is drawn only; it shows the state set last and stays for the action's life.
    void setSwitch(QAction* action, bool on);
    void updateMinimumWidth();

    // Renders an SVG (inline text, a resource path or a name under :/res/forms/images/) with every
    // six-digit colour replaced by `color` (the menu's icon grey when invalid). A glyph drawn in other
    // colours over the first colour's shape is cut out of that shape, so it stays readable.
    static QIcon tintedIcon(const QString& icon, const QColor& color = QColor());

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
