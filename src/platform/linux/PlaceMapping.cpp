#include "platform/linux/PlaceMapping.h"

#include <algorithm>

namespace {

// Fits `frame` (relative to an area of `area`'s size) inside that area: no larger, and moved
// in from any edge it crosses.
QRect clampInto(QRect frame, const QSize &area)
{
    if (area.isEmpty())
        return frame;
    const int w = std::clamp(frame.width(), 1, area.width());
    const int h = std::clamp(frame.height(), 1, area.height());
    const int x = std::clamp(frame.x(), 0, area.width() - w);
    const int y = std::clamp(frame.y(), 0, area.height() - h);
    return QRect(x, y, w, h);
}

const PlaceMapping::Output *find(const QList<PlaceMapping::Output> &outputs, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const auto it = std::find_if(outputs.cbegin(), outputs.cend(), [&name](const PlaceMapping::Output &o) { return o.name == name; });
    return it == outputs.cend() ? nullptr : &*it;
}

} // namespace

WindowPlace PlaceMapping::map(const WindowPlace &saved, const QList<Output> &outputs, const QString &inUse)
{
    if (outputs.isEmpty())
        return saved;
    WindowPlace out = saved;
    const Output *own = find(outputs, saved.output);
    if (!own && saved.output.isEmpty() && saved.outputArea.isValid()) {
        // A desktop that names no outputs: the same area is the same output.
        const auto it = std::find_if(outputs.cbegin(), outputs.cend(), [&saved](const Output &o) { return o.workArea == saved.outputArea; });
        own = it == outputs.cend() ? nullptr : &*it;
    }
    if (own) {
        out.output = own->name;
        out.outputArea = own->workArea;
        out.frame = clampInto(saved.frame, own->workArea.size());
        return out;
    }

    const Output *target = find(outputs, inUse);
    if (!target)
        target = &outputs.first();
    const QSize to = target->workArea.size();
    const QSize from = saved.outputArea.isValid() ? saved.outputArea.size() : to;
    const double sx = from.width() > 0 ? double(to.width()) / from.width() : 1.0;
    const double sy = from.height() > 0 ? double(to.height()) / from.height() : 1.0;
    // The same relative spot; the size shrinks with a smaller output but never grows.
    const QRect &f = saved.frame;
    const QRect scaled(qRound(f.x() * sx), qRound(f.y() * sy), qRound(f.width() * std::min(sx, 1.0)),
                       qRound(f.height() * std::min(sy, 1.0)));
    out.output = target->name;
    out.outputArea = target->workArea;
    out.frame = clampInto(scaled, to);
    return out;
}
