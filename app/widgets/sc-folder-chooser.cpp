#include "widgets/sc-folder-chooser.h"

#include <QFileDialog>

namespace {

SCFolderChooser::Responder& responder()
{
    static SCFolderChooser::Responder instance;
    return instance;
}

}

void SCFolderChooser::setResponder(Responder answer)
{
    responder() = std::move(answer);
}

QString SCFolderChooser::chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder)
{
    if (responder())
        return responder()(Request { parent, caption, startFolder });
    return QFileDialog::getExistingDirectory(
        parent, caption, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}
