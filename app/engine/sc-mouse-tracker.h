#pragma once

#include "platform/click-tap.h"

#include <QJsonArray>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

class QTimer;

// Records, while a screen recording runs, where the cursor goes (polled every 50 ms) and where
// mouse buttons are pressed (from the desktop's click tap), in physical pixels relative to the
// recorded region, and writes them as the mouse-tracking file. GUI thread only: start, stop and
// the tap's reports all happen there.
class SCMouseTracker : public QObject {
    Q_OBJECT

public:
    explicit SCMouseTracker(QObject* parent = nullptr);
    // Tests hand in their own tap.
    SCMouseTracker(SCClickTapFactory clickTapFactory, QObject* parent);
    ~SCMouseTracker() override;

    // `region` in global logical coordinates (those of QCursor::pos). Points outside it are dropped.
    void setRecordingRegion(const QRect& region);
    // Size in physical pixels written into the file.
    void setScreenDimensions(int width, int height);

    // Clears earlier data; without a click tap only positions are recorded (a warning is logged).
    void startTracking();
    // Keeps the data for saveToJson().
    void stopTracking();
    bool isTracking() const;
    void clearData();

    // Writes the mouse-tracking file (compact JSON, sorted keys, integers). Creates no folders.
    // False, with an error logged, when the file cannot be opened or fully written.
    bool saveToJson(const QString& path);
    // Milliseconds since the Unix epoch.
    qint64 getCurrentTimestamp() const;
    // Where the mouse-tracking file of the recording named `baseName` lives:
    // "<dataFolder>/mouse-tracking/<baseName>_mouse_tracking_data.json".
    static QString trackFilePath(const QString& dataFolder, const QString& baseName);

private:
    void pollMousePosition();
    void recordMouseMove(int x, int y);
    void recordClickFromHook(int x, int y, int button);
    void onTapPressed(const QPoint& position, SCClickTap::Button button);
    void installEventTap();
    void uninstallEventTap();
    // Keeps a point inside the region and makes it region-relative; false when outside.
    bool toRegion(int& x, int& y) const;

    bool m_tracking = false;
    QJsonArray m_moveData;
    QJsonArray m_clickData;
    QTimer* m_pollTimer = nullptr;
    QPoint m_lastPosition;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    QRect m_region;
    bool m_hasRegion = false;
    SCClickTapFactory m_clickTapFactory;
    std::unique_ptr<SCClickTap> m_clickTap;
};
