#pragma once

#include <QScrollArea>

/// A vertical scroll area whose scroll bar has a gutter of its own: the room is kept while the
/// bar is hidden, so the content keeps its width and never wraps anew when the bar comes or
/// goes. The bar is flat, in the theme's colours.
class GutterScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kGutter = 10;
    explicit GutterScrollArea(QWidget *parent = nullptr);

    /// The width the content gets in an area `width` wide.
    static int contentWidth(int width) { return width - kGutter; }

protected:
    /// Keeps the gutter while the bar is hidden; called again after a change of policy.
    void keepGutter();
};
