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

SCFileDeleteBox::SCFileDeleteBox(const QString& text, const QString& checkBoxText)
{
    setMessageType(Question);
    setTitle(tr("Delete"));
    setMessage(text);
    m_checkBox = new QCheckBox(checkBoxText, this);
    addBelowMessage(m_checkBox);
    setStandardButtons(SCMessageWindow::Yes | SCMessageWindow::Cancel);
    button(SCMessageWindow::Yes)->setText(tr("Delete"));
    // Return cancels: deleting takes a click on "Delete".
    button(SCMessageWindow::Yes)->setAutoDefault(false);
    button(SCMessageWindow::Cancel)->setDefault(true);
}

bool SCFileDeleteBox::confirm()
{
    if (responder()) {
        button(responder()(*this) == Delete ? SCMessageWindow::Yes : SCMessageWindow::Cancel)->click();
    } else {
        placeCentredOn(nullptr);
        // Its own run: answers meant for message windows are not meant for it.
        QDialog::exec();
    }
    return clickedButton() == SCMessageWindow::Yes;
}

bool SCFileDeleteBox::deleteFromDisk() const
{
    return m_checkBox->isChecked();
}
