#pragma once

#include <QWidget>

/// The drop-down window: frameless, above other windows, off the taskbar, on every
/// workspace. Where a compositor runs it is translucent, with rounded corners and a soft
/// shadow around its content.
class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    /// Hosts `content`, sized and placed by `setContentGeometry`.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    /// Puts the content at `rect` in screen coordinates; the window grows by the shadow.
    void setContentGeometry(const QRect &rect);
    /// The content's rectangle on screen.
    QRect contentGeometry() const;
    bool rounded() const { return m_shadow > 0; }
    /// Without a compositor there is no shadow: a hairline keeps the panel apart from the
    /// windows below it.
    bool hasEdge() const { return m_edge != nullptr; }

    static constexpr int kCornerRadius = 12;

Q_SIGNALS:
    /// The content's size may have changed (a layout below asked for another pass).
    void contentLayoutChanged();
    /// The panel was painted (benchmarks time the way from click to picture).
    void painted();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QWidget *m_edge = nullptr;
    int m_shadow = 0;
};
