#include "windows/sc-color-swatches.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace {

class SwatchButton : public QAbstractButton {
public:
    SwatchButton(const QColor& color, QWidget* parent)
        : QAbstractButton(parent)
        , color(color)
    {
        setCheckable(true);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked() || hasFocus()) {
            painter.setPen(QPen(isChecked() ? QColor(242, 243, 245) : QColor(139, 144, 155), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r);
        }
        painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
        painter.setBrush(color);
        painter.drawEllipse(r.adjusted(3.5, 3.5, -3.5, -3.5));
    }

private:
    QColor color;
};

}

SCColorSwatches::SCColorSwatches(const QList<QColor>& palette, const QList<QString>& names, QWidget* parent)
    : QWidget(parent)
    , group(new QButtonGroup(this))
    , colors(palette)
{
    group->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < colors.size(); ++i) {
        auto* button = new SwatchButton(colors[i], this);
        const QString name = i < names.size() ? names[i] : colors[i].name();
        button->setToolTip(name);
        button->setAccessibleName(name);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    if (QAbstractButton* first = group->button(0))
        first->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT colorChanged(colors.value(id)); });
}

QColor SCColorSwatches::color() const
{
    const int id = group->checkedId();
    if (id >= 0 && id < colors.size())
        return colors[id];
    return colors.value(0);
}

void SCColorSwatches::setColor(const QColor& c)
{
    int index = 0;
    for (int i = 0; i < colors.size(); ++i) {
        if (colors[i].rgb() == c.rgb())
            index = i;
    }
    if (QAbstractButton* button = group->button(index))
        button->setChecked(true);
}
