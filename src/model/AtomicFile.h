#pragma once

#include <QByteArray>
#include <QString>

namespace AtomicFile {

/// Replaces the file at `path` with `bytes`: a temporary file in the same folder is written,
/// flushed to disk and renamed over the old one, so a crash or a full disk leaves either the
/// old file or the new one, never a torn one. A symbolic link at `path` is followed. The
/// folder must exist. On failure `error` says why and the old file is untouched.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace AtomicFile
