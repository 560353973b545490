#pragma once

#include "model/WindowPlace.h"

#include <QList>
#include <QRect>
#include <QString>

/// Saved window places turned into places on the outputs there are now.
namespace PlaceMapping {

/// One output as the desktop tells of it now.
struct Output
{
    QString name;   ///< connector or name
    QRect workArea; ///< in global coordinates, without panels and docks

    bool operator==(const Output &) const = default;
};

/// Where `saved` goes among `outputs`: on its own output when that is there, the frame kept
/// relative to the output's work area; else on `inUse` (the output with the pointer; the
/// first when "" or unknown) at the same relative spot, scaled down when that output is
/// smaller. Never off-screen. The answer's `output` and `outputArea` name the output chosen
/// and its `frame` is relative to that area. With no outputs known, `saved` as it is.
WindowPlace map(const WindowPlace &saved, const QList<Output> &outputs, const QString &inUse = QString());

/// The frame of `place` in global coordinates.
inline QRect globalFrame(const WindowPlace &place)
{
    return place.frame.translated(place.outputArea.topLeft());
}

} // namespace PlaceMapping
