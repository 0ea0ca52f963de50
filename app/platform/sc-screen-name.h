#pragma once

#include <QString>

class QScreen;

class SCScreenName {
public:
    // The screen's name as shown to the user, without surrounding blanks; empty for a null screen and
    // for a device path name (starting with "\\.\"). GUI thread only.
    static QString monitorName(QScreen* screen);
};
