// Shortening a path to a pixel width by replacing leading folders with "...".
#pragma once

#include <QFontMetrics>
#include <QString>

namespace dopplix {

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace dopplix
