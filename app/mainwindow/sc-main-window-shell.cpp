// Tray and menus. Stand-ins until they land: no tray icon, no menu bar.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::initTrayIcon() { }
void SCMainWindow::setupMacOSMenuBar() { }
