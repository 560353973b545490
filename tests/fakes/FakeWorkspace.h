#pragma once

#include "platform/WorkspaceService.h"

#include <QHash>
#include <QStringList>

#include <functional>

/// A workspace whose running apps are set by the test and whose requests are recorded as
/// lines: "unhide 3", "open /x.desktop new=1 args=[-P,work,https://a/]", "urls /x.desktop [..]",
/// "place 2 [0,0 10x10]"; an open or urls line that carries places ends in " places=[..]".
class FakeWorkspace : public WorkspaceService
{
    Q_OBJECT
public:
    QList<RunningApplication> apps;
    QHash<QString, QString> installed; ///< desktop file ID → entry path
    QStringList requests;
    std::function<void(const QString &entryPath)> onOpen; ///< e.g. make the app run
    QHash<InstanceHandle, QList<WindowPlace>> windows; ///< where each instance's windows are
    bool placesWindows = true; ///< false: a desktop that neither tells nor takes places

    /// "x,y wxh" of each place's frame, joined with "; ".
    static QString frames(const QList<WindowPlace> &places);

    RunningApplication &add(const QString &id, bool hidden = false, bool regular = true);

    QList<RunningApplication> runningApplications() const override { return apps; }
    void hide(InstanceHandle app) override { requests << QStringLiteral("hide %1").arg(app); }
    void unhide(InstanceHandle app) override { requests << QStringLiteral("unhide %1").arg(app); }
    void activate(InstanceHandle app) override { requests << QStringLiteral("activate %1").arg(app); }
    void terminate(InstanceHandle app) override { requests << QStringLiteral("terminate %1").arg(app); }
    QList<WindowPlace> windowPlaces(InstanceHandle app) const override { return placesWindows ? windows.value(app) : QList<WindowPlace>(); }
    bool place(InstanceHandle app, const QList<WindowPlace> &places) override;
    void openApplication(const QString &entryPath, const OpenConfiguration &c) override;
    void open(const QList<QUrl> &urls, const QString &entryPath, const OpenConfiguration &c) override;
    std::optional<QString> urlForApplication(const QString &bundleID) const override;
    QString iconName(const QString &) const override { return {}; }
};
