// Tray, menus and the quick record bar. Stand-ins until they land: no tray icon, no menu bar, no bar.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::initTrayIcon() { }
void SCMainWindow::setupMacOSMenuBar() { }
void SCMainWindow::initQuickRecordBar() { }
void SCMainWindow::updateQuickRecordBar() { }
