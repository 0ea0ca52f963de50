#include "files/sc-file-delete-box.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

SCFileDeleteBox::Responder& responder()
{
    static SCFileDeleteBox::Responder instance;
    return instance;
}

}

void SCFileDeleteBox::setResponder(Responder answer)
{
    responder() = std::move(answer);
}

SCFileDeleteBox::SCFileDeleteBox(const QString& text, const QString& checkBoxText, const QString& styleSheet)
    : QMessageBox(nullptr)
{
    setWindowTitle(tr("Delete"));
    setText(text);
    setIcon(QMessageBox::Question);
    setCheckBox(new QCheckBox(checkBoxText, this));
    m_deleteButton = addButton(tr("Delete"), QMessageBox::ActionRole);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    setDefaultButton(addButton(QMessageBox::Cancel));
    setStyleSheet(styleSheet);
}

bool SCFileDeleteBox::confirm()
{
    if (responder())
        (responder()(*this) == Delete ? m_deleteButton : button(QMessageBox::Cancel))->click();
    else
        exec();
    return clickedButton() == m_deleteButton;
}

bool SCFileDeleteBox::deleteFromDisk() const
{
    return checkBox()->isChecked();
}
