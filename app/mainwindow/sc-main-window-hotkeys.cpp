// Global hotkeys. Stand-in until they land: nothing is registered.

#include "mainwindow/sc-main-window.h"

QStringList SCMainWindow::initHotkeys()
{
    return {};
}
