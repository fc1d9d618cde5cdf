// The documents folder through Qt's reading of the desktop's user-dirs.dirs.
#include "platform/user_folders.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace dopplix {

namespace {

std::string Bytes(const QString& path) {
    const QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string DocumentsFolder() {
    // Qt names ~/Documents even where no such folder was ever made.
    const std::string documents = Bytes(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (IsDirectory(documents)) return documents;
    return Bytes(QDir::homePath());
}

}  // namespace dopplix
