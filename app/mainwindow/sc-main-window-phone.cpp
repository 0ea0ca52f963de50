// Phone unit. Stand-ins until the phone recorders land: no phone recorder is ever active.

#include "mainwindow/sc-main-window.h"

void SCMainWindow::setupAndroidUi() { }
void SCMainWindow::hidePhonePreview() { }
void SCMainWindow::updatePhoneCaptureHint() { }
void SCMainWindow::retranslatePhonePreview() { }

bool SCMainWindow::isExternalRecorderActive() const
{
    return false;
}

bool SCMainWindow::isPhoneCaptureEnabled() const
{
    return androidCaptureEnabled || airPlayCaptureEnabled;
}
