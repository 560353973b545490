#pragma once

#include "model/AppGroup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// The groups file: a pretty-printed UTF-8 JSON array of groups with sorted keys.
namespace GroupsFile {

/// The groups in `json`, or nothing when anything in it is wrong; `error` then says what
/// and where. There is no partial result.
std::optional<QList<AppGroup>> decode(const QByteArray &json, QString *error = nullptr);

/// The file's text for `groups`: sorted keys, upper-case UUIDs, absent values left out.
QByteArray encode(const QList<AppGroup> &groups);

} // namespace GroupsFile
