#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>

// Stands in for the floating quick record bar until the overlays land: it keeps the shortcut hints the
// main window hands it. GUI thread only.
class SCQuickRecordBarStandIn : public QWidget {
public:
    using QWidget::QWidget;

    void setShortcutHints(const QKeySequence& fullScreen, const QKeySequence& window, const QKeySequence& region,
        const QKeySequence& screenshot)
    {
        hints = { fullScreen, window, region, screenshot };
    }
    // Full screen, window, region, screenshot; empty until set.
    QList<QKeySequence> shortcutHints() const { return hints; }

private:
    QList<QKeySequence> hints;
};
