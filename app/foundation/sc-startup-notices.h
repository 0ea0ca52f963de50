#pragma once

#include <QList>
#include <QString>

// Messages for the user found before any window could show them, such as a broken settings file or
// file list that was kept aside. Whoever finds one adds it; the main window takes them once it is on
// screen and shows each in a message window. Any thread.
namespace SCStartupNotices {

struct Notice {
    QString title;
    QString text;
};

void add(const QString& title, const QString& text);

// The notices added so far, oldest first; the list is empty afterwards.
QList<Notice> take();

}
