#pragma once

#include "style/Theme.h"

#include <QFont>
#include <QWidget>

/// Text drawn in a Theme colour: one line, elided at the right, or wrapped when allowed.
/// An elided label shows its whole text as its tooltip (unless it was given one).
/// An optional second run follows it, raised by a baseline offset (the title's "*").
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    /// Distance from the top to the main run's baseline.
    int baseline() const;
    /// True when the one line does not fit and is drawn elided.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int raise() const;
    QString shownText() const;
    void updateElidedToolTip();

    QString m_text;
    QFont m_font;
    Theme::Role m_role;
    bool m_wrap = false;
    QString m_suffix;
    QFont m_suffixFont;
    qreal m_suffixOffset = 0;
};
