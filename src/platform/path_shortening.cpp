// Shortening a path for a label: leading folders give way to "..." first, the file name last.
#include "platform/path_shortening.h"

namespace dopplix {

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QString dots = QStringLiteral("...");
    // Every "/" after the first character starts a shorter tail: ".../b/c/name", ".../c/name", ...
    for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash >= 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString candidate = dots + path.mid(slash);
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0) return metrics.elidedText(path, Qt::ElideRight, width);
    const QString prefix = dots + QLatin1Char('/');
    const int room = width - metrics.horizontalAdvance(prefix);
    if (room <= 0) return metrics.elidedText(prefix + path.mid(lastSlash + 1), Qt::ElideRight, width);
    return prefix + metrics.elidedText(path.mid(lastSlash + 1), Qt::ElideRight, room);
}

}  // namespace dopplix
