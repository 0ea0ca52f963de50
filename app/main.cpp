#include "sc-main-window.h"
#include "sc-translator.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QApplication::setApplicationVersion(QStringLiteral("4.5.0"));

    QApplication app(argc, argv);
    auto translator = std::make_shared<SCTranslator>(&app);
    SCMainWindow window;
    window.setTranslator(translator);
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.resize(760, 400); });
    return app.exec();
}
