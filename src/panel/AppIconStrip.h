#pragma once

#include "control/RunningApps.h"
#include "model/AppItem.h"

#include <QList>
#include <QWidget>

class AppIconButton;

/// The apps of a group as a grid of 46-point columns, 4 apart, as many as fit the width;
/// rows 6 apart, filled left to right.
class AppIconStrip : public QWidget
{
    Q_OBJECT
public:
    AppIconStrip(const QList<AppItem> &apps, const RunningApps *running, QWidget *parent = nullptr);

    const QList<AppIconButton *> &buttons() const { return m_buttons; }
    /// Adds the group to each button's name: one app in two groups shows twice in the panel.
    void nameAfterGroup(const QString &groupName);
    /// Columns that fit `width`; at least one.
    static int columnsFor(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The one button Tab stops at; Left, Right, Home and End move among the others.
    void makeCurrent(qsizetype index);

    QList<AppIconButton *> m_buttons;
};
