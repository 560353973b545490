#pragma once

#include <QObject>

/// Ostrel's icon in GNOME Shell's top bar, drawn by Ostrel's extension while Ostrel runs and
/// no tray host is on the bus. A click there arrives here.
class GnomeShellStatusIcon : public QObject
{
    Q_OBJECT
public:
    explicit GnomeShellStatusIcon(QObject *parent = nullptr);

    /// Whether the extension is on the bus now, so its icon stands in for a tray.
    static bool isShown();

Q_SIGNALS:
    void clicked();

private Q_SLOTS:
    void onActivated(uint timestamp);
};
