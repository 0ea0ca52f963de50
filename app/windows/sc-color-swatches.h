#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;

// One palette as a row of round, mutually exclusive swatch buttons. GUI thread only.
class SCColorSwatches : public QWidget {
    Q_OBJECT

public:
    // `names` label the swatches in palette order (tool tip and accessible name); a swatch without
    // a name is labelled with its #rrggbb colour.
    SCColorSwatches(const QList<QColor>& colors, const QList<QString>& names, QWidget* parent);

    // The checked swatch's colour; the first palette entry when none is checked, invalid for an
    // empty palette.
    QColor color() const;
    // Checks the last swatch whose colour equals c (alpha ignored), else the first. Emits nothing.
    void setColor(const QColor& c);

Q_SIGNALS:
    // Only for a swatch the user clicks.
    void colorChanged(const QColor& color);

private:
    QButtonGroup* group = nullptr;
    QList<QColor> colors;
};
