#pragma once

#include <QApplication>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Helpers shared by the overlay tests. The offscreen layout has two screens side by side:
// 0: (0, 0, 1920, 1080) and 1: (1920, 0, 1280, 1024).
namespace OverlayTest {

inline const QRect kFirstScreen(0, 0, 1920, 1080);
inline const QRect kSecondScreen(1920, 0, 1280, 1024);

// The application's top-level widgets of type T, in no particular order.
template <typename T>
QList<T*> topLevels()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* typed = qobject_cast<T*>(widget))
            found << typed;
    return found;
}

// The only top-level widget of type T, or null when there is none or more than one.
template <typename T>
T* onlyTopLevel()
{
    const QList<T*> found = topLevels<T>();
    return found.size() == 1 ? found.first() : nullptr;
}

// The top-level widget with this object name, or null.
QWidget* topLevelNamed(const QString& objectName);

// A mouse move to `local` on `widget` with these buttons held (also sets the cursor there).
void moveMouse(QWidget* widget, const QPoint& local, Qt::MouseButtons buttons = Qt::LeftButton);

// A left-button drag with real cursor positions (the overlays read QCursor::pos()): press at
// `from` on `widget`, move in steps to `to`, release there. Global coordinates.
void dragWithCursor(QWidget* widget, const QPoint& from, const QPoint& to, int steps = 4);

}

// Test entry points of the area, one per overlay.
int runRegionWindowTests(int argc, char** argv);
int runDrawOverlayTests(int argc, char** argv);
int runRecorderRegionWindowTests(int argc, char** argv);
int runScreenshotRegionWindowTests(int argc, char** argv);
int runAreaSelectorTests(int argc, char** argv);
int runCountdownTests(int argc, char** argv);
int runFullscreenToolbarTests(int argc, char** argv);
int runQuickRecordBarTests(int argc, char** argv);
