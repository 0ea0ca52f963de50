#include "widgets/sc-helpers.h"

#include <QHBoxLayout>
#include <QWidget>

void Helpers::centerTitleWidgetForMacOS(QHBoxLayout* layout)
{
    if (!layout)
        return;
    QWidget* title = nullptr;
    QWidget* menu = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (!widget)
            continue;
        if (!title && widget->objectName() == QStringLiteral("titleWidget"))
            title = widget;
        else if (!menu && widget->objectName() == QStringLiteral("menuWidget"))
            menu = widget;
    }
    if (!title || !menu)
        return;

    while (QLayoutItem* item = layout->takeAt(0))
        delete item;

    auto* balance = new QWidget(title->parentWidget());
    balance->setFixedWidth(menu->sizeHint().width());
    layout->addWidget(balance);
    layout->addStretch(2);
    layout->addWidget(title);
    layout->addStretch(2);
    layout->addWidget(menu);
}

void Helpers::keepOnlyTitle(QWidget* titleBar, QWidget* title)
{
    title->setParent(nullptr);
    delete titleBar->layout();
    for (QWidget* child : titleBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto* layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}
