#include "widgets/designed_layout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLayout>
#include <QSpacerItem>
#include <QWidget>

void setDesignedLayout(QWidget* window, QLayout* content, QSize designed) {
    // One cell holds the content and a spacer of the designed size: the cell,
    // and with it the window, takes the larger of the two.
    auto* frame = new QGridLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addItem(new QSpacerItem(designed.width(), designed.height(), QSizePolicy::Minimum, QSizePolicy::Minimum), 0,
                   0);
    frame->addLayout(content, 0, 0);
    // A window takes its size now, so it is known before it is first shown.
    if (window->isWindow()) window->adjustSize();
}

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* row = new QHBoxLayout;
    if (spacing >= 0) row->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        if (widget)
            row->addWidget(widget);
        else
            row->addStretch(1);
    }
    return row;
}
