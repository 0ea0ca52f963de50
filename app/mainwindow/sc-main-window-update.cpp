// Update check. Stand-in until it lands: nothing is fetched.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::setupUpgradeCheck() { }
