#include "mainwindow/sc-main-window.h"

#include "foundation/sc-logger.h"
#include "foundation/sc-translator.h"

SCMainWindow::SCMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zentravo"));
    SCLogger::instance()->initialize(QString());
}

SCMainWindow::~SCMainWindow() = default;

void SCMainWindow::setTranslator(std::shared_ptr<SCTranslator> translator)
{
    m_translator = std::move(translator);
}

void SCMainWindow::activateFromAnotherLaunch()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
