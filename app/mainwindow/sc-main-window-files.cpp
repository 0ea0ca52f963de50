// Files page. Stand-in until it lands.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::updateFileTable(const QString&) { }
