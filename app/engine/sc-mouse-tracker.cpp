#include "engine/sc-mouse-tracker.h"

#include "foundation/sc-logger.h"

#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

namespace {

constexpr int kPollIntervalMs = 50;

// Button codes of the mouse-tracking file.
constexpr int kLeftButtonCode = -1;
constexpr int kRightButtonCode = 1;
constexpr int kOtherButtonCode = 0;

// Logical to physical pixels on `screen`. Qt keeps each screen's native top-left as its logical
// top-left and scales from there, so the mapping is origin-relative.
int toPhysical(qreal logical, qreal screenOrigin, qreal ratio)
{
    return int(screenOrigin + (logical - screenOrigin) * ratio);
}

QPoint toPhysical(const QPoint& logical, const QScreen* screen)
{
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    return { toPhysical(logical.x(), origin.x(), ratio), toPhysical(logical.y(), origin.y(), ratio) };
}

}

SCMouseTracker::SCMouseTracker(QObject* parent)
    : SCMouseTracker(createSystemClickTap, parent)
{
}

SCMouseTracker::SCMouseTracker(SCClickTapFactory clickTapFactory, QObject* parent)
    : QObject(parent)
    , m_pollTimer(new QTimer(this))
    , m_clickTapFactory(std::move(clickTapFactory))
{
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &SCMouseTracker::pollMousePosition);
}

SCMouseTracker::~SCMouseTracker()
{
    stopTracking();
}

void SCMouseTracker::setRecordingRegion(const QRect& region)
{
    m_region = region;
    m_hasRegion = true;
    const QScreen* screen = QGuiApplication::screenAt(region.topLeft());
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    setScreenDimensions(int(region.width() * ratio), int(region.height() * ratio));
    qDebug() << "Recording region set to:" << region << "with dimensions:" << m_screenWidth << "x" << m_screenHeight;
}

void SCMouseTracker::setScreenDimensions(int width, int height)
{
    m_screenWidth = width;
    m_screenHeight = height;
    qDebug() << "Screen dimensions set to:" << width << "x" << height;
}

void SCMouseTracker::startTracking()
{
    if (m_tracking)
        return;
    m_tracking = true;
    clearData();
    installEventTap();
    m_lastPosition = QCursor::pos();
    m_pollTimer->start();
    qDebug() << "Mouse tracking started";
}

void SCMouseTracker::stopTracking()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_pollTimer->stop();
    uninstallEventTap();
    qDebug() << "Mouse tracking stopped";
}

bool SCMouseTracker::isTracking() const
{
    return m_tracking;
}

void SCMouseTracker::clearData()
{
    m_moveData = QJsonArray();
    m_clickData = QJsonArray();
}

bool SCMouseTracker::saveToJson(const QString& path)
{
    QJsonObject root;
    root.insert(QStringLiteral("moveData"), m_moveData);
    root.insert(QStringLiteral("clickData"), m_clickData);
    root.insert(QStringLiteral("screenWidth"), m_screenWidth);
    root.insert(QStringLiteral("screenHeight"), m_screenHeight);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        SCLogger::instance()->error(QStringLiteral("Failed to open file for writing: %1").arg(path));
        return false;
    }
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    const bool written = file.write(json) == json.size() && file.flush();
    const QString problem = file.errorString();
    file.close();
    if (!written) {
        SCLogger::instance()->error(QStringLiteral("Failed to write mouse tracking data to %1: %2").arg(path, problem));
        return false;
    }

    qDebug() << "Mouse tracking data saved to:" << path;
    qDebug() << "Total move events:" << m_moveData.size();
    qDebug() << "Total click events:" << m_clickData.size();
    qDebug() << "Screen dimensions:" << m_screenWidth << "x" << m_screenHeight;
    return true;
}

qint64 SCMouseTracker::getCurrentTimestamp() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void SCMouseTracker::pollMousePosition()
{
    if (!m_tracking)
        return;
    const QPoint position = QCursor::pos();
    if (position == m_lastPosition)
        return;
    const QScreen* screen = QGuiApplication::screenAt(position);
    const QPoint physical = screen ? toPhysical(position, screen) : position;
    recordMouseMove(physical.x(), physical.y());
    m_lastPosition = position;
}

void SCMouseTracker::recordMouseMove(int x, int y)
{
    if (!m_tracking || !toRegion(x, y))
        return;
    m_moveData.append(QJsonArray { getCurrentTimestamp(), x, y });
}

void SCMouseTracker::recordClickFromHook(int x, int y, int button)
{
    if (!m_tracking || !toRegion(x, y))
        return;
    m_clickData.append(QJsonArray { getCurrentTimestamp(), x, y, button });
}

void SCMouseTracker::onTapPressed(const QPoint& position, SCClickTap::Button button)
{
    const int code = button == SCClickTap::Left ? kLeftButtonCode
        : button == SCClickTap::Right           ? kRightButtonCode
                                                : kOtherButtonCode;
    recordClickFromHook(position.x(), position.y(), code);
}

void SCMouseTracker::installEventTap()
{
    if (m_clickTap)
        return;
    std::unique_ptr<SCClickTap> tap = m_clickTapFactory ? m_clickTapFactory() : nullptr;
    if (!tap || !tap->start()) {
        qWarning() << "Failed to create event tap. Make sure accessibility permissions are granted.";
        return;
    }
    m_clickTap = std::move(tap);
    connect(m_clickTap.get(), &SCClickTap::pressed, this, &SCMouseTracker::onTapPressed);
    qDebug() << "System-wide event tap installed";
}

void SCMouseTracker::uninstallEventTap()
{
    if (!m_clickTap)
        return;
    m_clickTap->stop();
    m_clickTap.reset();
    qDebug() << "System-wide event tap uninstalled";
}

bool SCMouseTracker::toRegion(int& x, int& y) const
{
    if (!m_hasRegion)
        return true;
    const QScreen* screen = QGuiApplication::screenAt(m_region.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint topLeft = screen ? toPhysical(m_region.topLeft(), screen) : m_region.topLeft();
    const QPoint lastPixel(m_region.left() + m_region.width() - 1, m_region.top() + m_region.height() - 1);
    const QPoint bottomRight = screen ? toPhysical(lastPixel, screen) : lastPixel;
    if (x < topLeft.x() || x > bottomRight.x() || y < topLeft.y() || y > bottomRight.y())
        return false;
    x -= topLeft.x();
    y -= topLeft.y();
    return true;
}

QString SCMouseTracker::trackFilePath(const QString& dataFolder, const QString& baseName)
{
    return dataFolder + QStringLiteral("/mouse-tracking/") + baseName + QStringLiteral("_mouse_tracking_data.json");
}
