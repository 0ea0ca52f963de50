#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file only once its new content is completely on disk: a crash or a failing write
// leaves the previous file as it was.
namespace SCAtomicFile {

// True when `bytes` replaced the file at `path`; otherwise false with the reason in `error`.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}
