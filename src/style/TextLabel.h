#pragma once

#include "style/Theme.h"

#include <QFont>
#include <QWidget>

#include <functional>

class QAccessibleEvent;

/// Text drawn in a Theme colour: one line, elided in the middle (a name keeps its start and
/// its end), or wrapped when allowed.
/// An elided label shows its whole text as its tooltip (unless it was given one).
/// An optional second run follows it, raised by a baseline offset (the title's "*").
/// Screen readers read its text as a label's (or a heading's); an alert label is also
/// announced when it appears or its text changes while it shows.
class TextLabel : public QWidget
{
    Q_OBJECT
public:
    TextLabel(const QString &text, const QFont &font, Theme::Role role = Theme::Role::ink, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setWordWrap(bool wrap);
    void setSuffix(const QString &text, const QFont &font, qreal baselineOffset);

    /// Read as a heading rather than a plain label.
    void setHeading(bool heading) { m_heading = heading; }
    bool isHeading() const { return m_heading; }
    /// An error or status line: read as an alert, and announced when it appears or changes.
    void setAlert(bool alert) { m_alert = alert; }
    bool isAlert() const { return m_alert; }
    /// Takes the text as told already: a line made again for the same news stays quiet.
    void markAnnounced() { m_announced = m_text; }
    bool wasAnnounced() const { return !m_text.isEmpty() && m_announced == m_text; }
    /// Tells screen readers of the text now, when it shows and is not empty.
    void announce();
    /// Also receives every accessibility event a label sends, bridge or not (tests: Qt drops
    /// events while no bridge is active, and the offscreen platform has none). Empty: none.
    static void setEventListener(std::function<void(QAccessibleEvent *)> listener);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    /// Distance from the top to the main run's baseline.
    int baseline() const;
    /// The text as drawn: elided in the middle when the one line does not fit.
    QString shownText() const;
    /// True when the one line does not fit and is drawn elided.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int raise() const;
    void updateElidedToolTip();
    void sendAlert();
    void send(QAccessibleEvent *event);

    QString m_text;
    QFont m_font;
    Theme::Role m_role;
    bool m_wrap = false;
    QString m_suffix;
    QFont m_suffixFont;
    qreal m_suffixOffset = 0;
    bool m_heading = false;
    bool m_alert = false;
    QString m_announced; ///< the text last announced, so that a panel opened again stays quiet
};
