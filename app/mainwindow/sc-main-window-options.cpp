// Recording options panel.

#include "mainwindow/sc-main-window.h"

#include <QComboBox>

void SCMainWindow::setComboBoxByText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// Stand-ins until the options panel lands.
void SCMainWindow::setupUIConnections() { }
void SCMainWindow::updateOutputSummary() { }
void SCMainWindow::highlightActiveRecordingMode(QWidget*) { }
