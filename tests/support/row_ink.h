// Whether a list row or a label draws the whole of its text: the ink that "Ölbilder" has beyond
// "Olbilder" (the dots) must be as tall as with room to spare, and lie within the row. A row or
// label lower than the letters cuts such ink off, or lets the row above paint over it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <functional>

namespace dopplix::test_support {

// The pixels in which two drawings differ.
inline QRect Difference(const QImage& a, const QImage& b) {
    QRect ink;
    for (int y = 0; y < a.height() && y < b.height(); ++y)
        for (int x = 0; x < a.width() && x < b.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ink |= QRect(x, y, 1, 1);
    return ink;
}

// `show(accented)` puts the plain or the accented text onto `surface`, drawn in `font`; `band()`
// is the part of `surface` the text must keep within, asked after it was shown.
inline ::testing::AssertionResult DrawnWhole(QWidget* surface, const QFont& font, const std::function<QRect()>& band,
                                             const QString& plain, const QString& accented,
                                             const std::function<void(bool)>& show) {
    auto onSurface = [&](bool isAccented) {
        show(isAccented);
        QApplication::processEvents();
        return surface->grab().toImage();
    };
    const QRect drawn = Difference(onSurface(false), onSurface(true));
    const QFontMetrics metrics(font);
    auto withRoom = [&](const QString& text) {
        QImage image(metrics.horizontalAdvance(text) + 20, 3 * metrics.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(10, 2 * metrics.height(), text);
        return image;
    };
    const QRect whole = Difference(withRoom(plain), withRoom(accented));
    const QRect within = band();
    if (!drawn.isEmpty() && drawn.height() >= whole.height() && within.contains(drawn))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the accents cover rows " << drawn.top() << " to " << drawn.bottom()
                                         << " (" << whole.height() << " rows with room to spare); the text has rows "
                                         << within.top() << " to " << within.bottom();
}

// `show(accented)` puts the plain or the accented text into row `row` of `view`.
inline ::testing::AssertionResult RowHoldsItsText(QAbstractItemView* view, int row, const QString& plain,
                                                  const QString& accented, const std::function<void(bool)>& show) {
    auto showRow = [&](bool isAccented) {
        show(isAccented);
        // The caret's frame comes and goes with the list's own updates; it is no part of the text.
        if (view->selectionModel()) view->selectionModel()->clearCurrentIndex();
    };
    auto band = [&] {
        const QRect visual = view->visualRect(view->model()->index(row, 0));
        return QRect(0, visual.top(), view->viewport()->width(), visual.height());
    };
    return DrawnWhole(view->viewport(), view->font(), band, plain, accented, showRow);
}

}  // namespace dopplix::test_support
