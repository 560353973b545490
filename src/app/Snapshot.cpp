/*
 * Paints the menu panel and the first group's editor into PNG files without putting a window on
 * screen, then hands back an exit status for the program. runIfRequested takes the folder from the
 * arguments, sets the expanded group in the shared store before either view is built, and builds
 * the views one after the other. Each goes through render, which sizes it, activates its layout
 * and saves the picture.
 */
#include "app/Snapshot.h"

#include "editor/GroupDetailView.h"
#include "model/GroupStore.h"
#include "panel/MenuPanel.h"
#include "style/Theme.h"

#include <QDir>
#include <QLayout>
#include <QLoggingCategory>
#include <QPixmap>
#include <QWidget>

Q_LOGGING_CATEGORY(lcSnapshot, "ostrel.snapshot", QtWarningMsg)

namespace {

void render(QWidget *view, const QString &file, QSize fixed = {})
{
    // Drawn in the light colours whatever the program's scheme is.
    Theme::forceScheme(view, Theme::Scheme::light);
    // Must come before show(), which then polishes and lays out the widget as a visible one while
    // no window appears.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    if (fixed.isValid()) {
        view->resize(fixed);
    } else {
        const int height = qobject_cast<MenuPanel *>(view) ? static_cast<MenuPanel *>(view)->idealHeight()
                                                             : view->sizeHint().height();
        view->resize(view->width(), height);
    }
    // No turn of the event loop comes between the resize and the painting, so pending layout work
    // is done here.
    if (view->layout())
        view->layout()->activate();

    // A 520 × 900 view gets 1040 × 1800 pixels; the ratio of 2 lets it go on painting in its own
    // units.
    QPixmap pixmap(view->size() * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    view->render(&pixmap);
    if (!pixmap.save(file, "PNG"))
        qCWarning(lcSnapshot) << "cannot write" << file;
    else
        qCInfo(lcSnapshot) << "wrote" << file << pixmap.size();
}

} // namespace

bool Snapshot::isRequested(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot"));
    return at >= 0 && at + 1 < arguments.size();
}

std::optional<int> Snapshot::runIfRequested(const QStringList &arguments, GroupStore *store, RunningApps *running)
{
    if (!isRequested(arguments))
        return std::nullopt;
    const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot"));
    const QString folder = QDir::current().absoluteFilePath(arguments.at(at + 1));
    if (!QDir().mkpath(folder))
        qCWarning(lcSnapshot) << "cannot create" << folder;

    const QList<AppGroup> &groups = store->groups();
    if (groups.size() >= 3)
        store->setExpandedGroupID(groups.at(2).id);
    else if (!groups.isEmpty())
        store->setExpandedGroupID(groups.first().id);
    else
        store->setExpandedGroupID(std::nullopt);

    {
        MenuPanel panel(store, running);
        panel.setUncapped(true);
        render(&panel, QDir(folder).filePath(QStringLiteral("panel.png")));
    }
    if (!groups.isEmpty()) {
        if (const std::optional<GroupBinding> first = store->binding(groups.first().id)) {
            GroupDetailView detail(*first, store, running);
            // A picture has nothing to scroll: the frame holds what fits.
            detail.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            detail.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The 520 × 900 frame; a group too long for it is pictured whole, taller.
            int height = 900;
            detail.setAttribute(Qt::WA_DontShowOnScreen);
            detail.resize(520, height);
            detail.show();
            if (QLayout *layout = detail.widget() ? detail.widget()->layout() : nullptr) {
                layout->activate();
                const int width = detail.viewport()->width();
                // A layout needing 1200 at this width makes the frame 1200 high, one needing 300
                // leaves it at 900. The width comes from the viewport, so the view is resized and
                // shown before it is measured.
                height = std::max(height, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                                      : layout->totalSizeHint().height());
            }
            render(&detail, QDir(folder).filePath(QStringLiteral("editor.png")), QSize(520, height));
        }
    }
    return 0;
}
