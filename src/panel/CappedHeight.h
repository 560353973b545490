#pragma once

#include "style/GutterScrollArea.h"

class QScreen;

/// A vertical scroll area as tall as its content while that fits under `max`, and `max`
/// tall, scrolling, when it does not.
class CappedHeight : public GutterScrollArea
{
    Q_OBJECT
public:
    explicit CappedHeight(int max, QWidget *parent = nullptr);

    int max() const { return m_max; }
    void setMax(int max);
    /// The cap for a screen whose available height is `availableHeight`: 170 less, or 630
    /// when there is no screen.
    static int capFor(std::optional<int> availableHeight);
    static int capFor(const QScreen *screen);

    /// The height for content laid out `width` wide: the content's, at most `max`. The area
    /// itself is `width` + kGutter wide.
    int cappedHeight(int width) const;
    /// Takes the capped height for `width` as its own fixed height; call it whenever the
    /// content or the cap changed.
    void fitTo(int width);

private:
    int contentHeight(int width) const;
    int m_max;
};
