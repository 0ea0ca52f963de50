// Screenshot page. Stand-ins until it lands.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::setupScreenshotPage() { }
void SCMainWindow::updateScreenshotPageTexts() { }
