#pragma once

// How a control is drawn, read from its pixels: the colour most of it has and the ink of its
// text, the pixel that lies farthest from that background.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <QtGlobal>

inline int ColourDistance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

struct TDrawnLook {
    QColor Background;
    QColor Ink;
};

// The glyphs' strokes are whole pixels in the text's own colour; the rest is smoothing.
constexpr int SameInk = 48;

// The look of the widget inside a border of inset device pixels (a box's frame).
inline TDrawnLook DrawnLookOf(QWidget* widget, int inset = 0)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = image.rect().adjusted(inset, inset, -inset, -inset);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    TDrawnLook look;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            look.Background = QColor(it.key());
        }
    look.Ink = look.Background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (ColourDistance(QColor(it.key()), look.Background) > ColourDistance(look.Ink, look.Background))
            look.Ink = QColor(it.key());
    return look;
}
