#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace AtomicFile {

/// Replaces the file at `path` with `bytes`: a temporary file in the same folder is written,
/// flushed to disk and renamed over the old one, so a crash or a full disk leaves either the
/// old file or the new one, never a torn one. A symbolic link at `path` is followed. The
/// folder must exist. On failure `error` says why and the old file is untouched.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// Takes the file's bytes piece by piece; false when a piece could not be written.
using Sink = std::function<bool(QByteArrayView bytes)>;

/// As above, with the bytes coming from `produce` through the sink it is given, so that they
/// never need to be in memory at once. When `produce` returns false, nothing is replaced.
bool write(const QString &path, const std::function<bool(const Sink &)> &produce, QString *error = nullptr);

} // namespace AtomicFile
