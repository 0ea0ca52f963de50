#include "foundation/sc-bundled-tools.h"

#include <QCoreApplication>
#include <QDir>

namespace SCBundledTools {

QString folder(const QString& toolsFolder)
{
    return toolsFolder.isEmpty() ? QCoreApplication::applicationDirPath() : toolsFolder;
}

QString path(const QString& name, const QString& toolsFolder)
{
    return QDir(folder(toolsFolder)).filePath(name);
}

}
