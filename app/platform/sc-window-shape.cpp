#include "platform/sc-window-shape.h"

#include "platform/x11-compositing.h"

#include <QEvent>
#include <QPainterPath>
#include <QWidget>

namespace SCWindowShape {

namespace {

class Shaper final : public QObject {
public:
    Shaper(QWidget* window, Shape shape)
        : QObject(window)
        , m_window(window)
        , m_shape(std::move(shape))
    {
        window->installEventFilter(this);
    }

    void apply()
    {
        if (X11Compositing::isActive())
            m_window->clearMask();
        else
            m_window->setMask(m_shape(m_window->size()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            apply();
        return false;
    }

private:
    QWidget* m_window;
    Shape m_shape;
};

}

void shapeWithoutCompositor(QWidget* window, Shape shape)
{
    new Shaper(window, std::move(shape));
}

void reshape(QWidget* window)
{
    if (auto* shaper = window->findChild<Shaper*>(QString(), Qt::FindDirectChildrenOnly))
        shaper->apply();
}

QRegion roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

}
