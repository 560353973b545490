#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace AtomicFile {

/// Replaces the file at `path` with `bytes`: a temporary file in the same folder is written,
/// flushed to disk and renamed over the old one, so a crash or a full disk leaves either the
/// old file or the new one, never a torn one. Symbolic links at `path` are followed to the end. The
/// folder must exist. On failure `error` says why and the old file is untouched.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// The file `path` names in the end: every symbolic link in a chain followed (relative
/// targets from their link's folder), so that a save replaces the real file and keeps each
/// link. Empty, with `error` set, for a loop or a chain too long.
QString resolveLinks(const QString &path, QString *error = nullptr);

/// Takes the file's bytes piece by piece; false when a piece could not be written.
using Sink = std::function<bool(QByteArrayView bytes)>;

/// Asked with the new file's descriptor, flushed, just before it takes the old file's place:
/// false leaves the old file as it is and write() fails with `*overtaken` set.
using Commit = std::function<bool(int fd)>;

/// As above, with the bytes coming from `produce` through the sink it is given, so that they
/// never need to be in memory at once. When `produce` returns false, nothing is replaced.
bool write(const QString &path, const std::function<bool(const Sink &)> &produce, QString *error = nullptr,
           const Commit &commit = {}, bool *overtaken = nullptr);

/// Removes what writes of the real file behind `path` left when they were cut off between
/// making their temporary file and renaming it: only names write() makes, owned by this user,
/// whose writing process is gone, and (where the file system keeps extended attributes)
/// carrying the mark write() puts on them. Answers the paths removed.
QStringList removeLeftovers(const QString &path);

} // namespace AtomicFile
