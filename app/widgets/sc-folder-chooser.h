#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks the user for an existing folder. Tests answer in place of the user through a responder,
// so no test waits on a real dialog. GUI thread only.
class SCFolderChooser {
public:
    struct Request {
        QWidget* parent = nullptr;
        QString caption;
        QString startFolder;
    };
    // Returns the folder the user would pick, or an empty string for a dialog closed without one.
    // An empty responder restores the real dialog.
    using Responder = std::function<QString(const Request& request)>;
    static void setResponder(Responder responder);

    // Shows folders only and keeps symbolic links as they are. Empty when the user picked nothing.
    static QString chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder);
};
