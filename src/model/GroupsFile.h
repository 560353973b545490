#pragma once

#include "model/AppGroup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

/// The groups file: a pretty-printed UTF-8 JSON array of groups with sorted keys.
namespace GroupsFile {

/// The groups in `json`, or nothing when anything in it is wrong; `error` then says what
/// and where. There is no partial result.
std::optional<QList<AppGroup>> decode(const QByteArray &json, QString *error = nullptr);
/// As decode(), reading the text from `device` (a file or a buffer, all of its text ready)
/// as it goes, without holding all of it; a read error counts as bad text.
std::optional<QList<AppGroup>> read(QIODevice *device, QString *error = nullptr);

/// The file's text for `groups`: sorted keys, upper-case UUIDs, absent values left out.
QByteArray encode(const QList<AppGroup> &groups);
/// The same text handed to `sink` in pieces of about 64 KB, so that it never needs to be in
/// memory at once. False when `sink` refused a piece; nothing more is handed over then.
bool encode(const QList<AppGroup> &groups, const std::function<bool(QByteArrayView)> &sink);

} // namespace GroupsFile
