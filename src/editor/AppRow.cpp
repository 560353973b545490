/*
 * Shows one app of a group as a row with icon, name, running dot and remove button, and for a
 * browser its launch options below. Edits made here read the item through the binding, change that
 * copy and set it back. sync brings the widgets in line with the item, and also runs when the set
 * of running or hidden apps changes. It updates what it can in place and calls buildOptions when
 * the launches or the name no longer match what the options were built from. Removing and moving
 * the whole app are left to the callbacks.
 */
#include "editor/AppRow.h"

#include "control/RunningApps.h"
#include "editor/IconView.h"
#include "editor/PlusButton.h"
#include "editor/ProfileLaunchEditor.h"
#include "style/AppIcons.h"
#include "style/Rule.h"
#include "style/RunningDot.h"
#include "style/SmallIconButton.h"
#include "style/TextLabel.h"
#include "style/ThemedCheckBox.h"
#include "style/Theme.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace {

// A box layout has one spacing for all its widgets, so a widget that needs its own space above or
// below is wrapped in a box with those margins.
QWidget *padded(QWidget *inner, int top, int bottom, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, top, 0, bottom);
    l->setSpacing(0);
    inner->setParent(box);
    l->addWidget(inner);
    return box;
}

} // namespace

AppRow::AppRow(Binding<AppItem> item, std::function<void()> onRemove, std::function<void(int)> onMove,
               RunningApps *running, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_onRemove(std::move(onRemove)), m_onMove(std::move(onMove)),
      m_running(running), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    const AppItem current = m_item.get();
    auto *main = new QWidget(this);
    auto *line = new QHBoxLayout(main);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    // The icon is looked up again on each change notice, from the item as it is then. The icon
    // view is the connection's context, so the connection ends with it.
    m_icon = new IconView(AppIcons::icon(current), 34, main);
    // An entry removed or installed meanwhile shows as such at once.
    connect(AppIcons::notifier(), &AppIconsNotifier::changed, m_icon, [this] { m_icon->setIcon(AppIcons::icon(m_item.get())); });
    line->addWidget(m_icon);
    m_name = new TextLabel(current.name, Theme::system(14), Theme::Role::ink, main);
    m_name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    line->addWidget(m_name);
    m_dot = new RunningDot(m_running ? m_running->state(current) : RunningApps::State::notRunning, main);
    line->addWidget(m_dot);
    line->addStretch(1);
    auto *remove = new SmallIconButton(QStringLiteral("minus"), tr("Remove from group"), main);
    remove->setAccessibleName(tr("Remove %1 from group").arg(current.name));
    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (m_onRemove)
            m_onRemove();
    });
    line->addWidget(remove);
    m_layout->addWidget(main);

    buildOptions();

    if (m_running)
        connect(m_running, &RunningApps::hiddenByBundleIDChanged, this, &AppRow::sync);
}

// The ids in order, so that adding, removing or reordering launches shows up as a difference,
// while an edit inside a launch does not.
QList<QUuid> AppRow::launchIds(const AppItem &item) const
{
    QList<QUuid> ids;
    for (const ProfileLaunch &l : item.profileLaunches)
        ids.append(l.id);
    return ids;
}

void AppRow::buildOptions()
{
    // This can run from a click on a button inside these very options, so they are hidden now and
    // deleted once control is back in the event loop. Deleting them here would destroy the button
    // while its signal is still being delivered.
    if (m_options) {
        m_layout->removeWidget(m_options);
        m_options->hide();
        m_options->deleteLater();
        m_options = nullptr;
    }
    // Dropped together with the old options, or sync would go on calling editors that are about to
    // be deleted.
    m_launchEditors.clear();
    const AppItem item = m_item.get();
    // Recorded before the early return, so that an app without options is not rebuilt on each
    // sync.
    m_builtLaunches = launchIds(item);
    m_builtName = item.name;
    if (!isBrowser(item)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        return;
    }
    m_layout->setContentsMargins(0, 0, 0, 12);

    m_options = new QWidget(this);
    auto *col = new QVBoxLayout(m_options);
    col->setContentsMargins(44, 0, 0, 0);
    col->setSpacing(0);

    // The last launch cannot be removed. Going from two launches to one changes the ids, so the
    // rebuild gives the remaining editor no removal either.
    const bool canRemove = item.profileLaunches.size() > 1;
    for (const ProfileLaunch &launch : item.profileLaunches) {
        if (launch.id != item.profileLaunches.first().id)
            col->addWidget(padded(new Rule(false), 10, 10, m_options));
        const QUuid id = launch.id;
        // The binding finds its launch by id, not by position, so an editor keeps pointing at the
        // same launch when others before it are removed.
        auto binding = m_item.part<ProfileLaunch>(
            [id](const AppItem &a) {
                for (const ProfileLaunch &l : a.profileLaunches)
                    if (l.id == id)
                        return l;
                // An editor may still ask after its launch was removed, before it is deleted
                // itself. It gets a default launch with the old id, and the setter below then
                // matches nothing.
                ProfileLaunch gone;
                gone.id = id;
                return gone;
            },
            [id](AppItem &a, const ProfileLaunch &value) {
                for (ProfileLaunch &l : a.profileLaunches)
                    if (l.id == id)
                        l = value;
            });
        auto *editor = new ProfileLaunchEditor(binding, item, canRemove, [this, id] {
            // Taken from the binding at the time of the click: the item captured at build time
            // would undo edits made since.
            AppItem a = m_item.get();
            a.profileLaunches.removeIf([&](const ProfileLaunch &l) { return l.id == id; });
            m_item.set(a);
            // The ids now differ from the recorded ones, so this rebuilds the options, and with
            // them the button that was clicked.
            sync();
        }, m_options);
        m_launchEditors.append(editor);
        col->addWidget(editor);
    }

    if (isProfileCapable(item)) {
        col->addWidget(padded(new Rule(false), 10, 0, m_options));
        auto *add = new PlusButton(tr("Add another profile"),
                                   tr("Open other URLs in a different %1 profile").arg(item.name), m_options);
        connect(add, &QAbstractButton::clicked, this, [this] {
            AppItem a = m_item.get();
            ProfileLaunch fresh;
            a.profileLaunches.append(fresh);
            m_item.set(a);
            // The list has grown, so sync rebuilds the options with an editor for the new launch.
            sync();
        });
        auto *addRow = new QHBoxLayout;
        addRow->setContentsMargins(0, 8, 0, 8);
        addRow->addWidget(add);
        addRow->addStretch(1);
        col->addLayout(addRow);
    }

    auto *check = new ThemedCheckBox(tr("Open URLs only when %1 isn’t running yet").arg(item.name), m_options);
    check->setFont(Theme::system(12));
    check->setFocusPolicy(Qt::TabFocus);
    check->setChecked(item.urlsOnlyOnLaunch);
    connect(check, &QCheckBox::toggled, this, [this](bool on) {
        AppItem a = m_item.get();
        // When sync sets the box from the item, toggled fires with the value already stored;
        // stopping here avoids a needless write.
        if (a.urlsOnlyOnLaunch == on)
            return;
        a.urlsOnlyOnLaunch = on;
        m_item.set(a);
    });
    col->addWidget(padded(check, 4, 0, m_options));
    m_layout->addWidget(m_options);
}

void AppRow::sync()
{
    const AppItem item = m_item.get();
    // A changed name gets a new label in the old one's place. replaceWidget hands back the old
    // layout item, which the caller has to delete; the label itself is a separate object and goes
    // later.
    if (m_name->text() != item.name) {
        auto *fresh = new TextLabel(item.name, Theme::system(14), Theme::Role::ink, m_name->parentWidget());
        fresh->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        delete m_name->parentWidget()->layout()->replaceWidget(m_name, fresh);
        m_name->deleteLater();
        m_name = fresh;
    }
    const RunningApps::State state = m_running ? m_running->state(item) : RunningApps::State::notRunning;
    // The dot is exchanged in the same way, and just when the state differs, since this runs on
    // each change to any running app.
    if (m_dot->state() != state) {
        auto *fresh = new RunningDot(state, m_dot->parentWidget());
        delete m_dot->parentWidget()->layout()->replaceWidget(m_dot, fresh);
        m_dot->deleteLater();
        m_dot = fresh;
    }
    // The name appears in the texts of the options, so a rename needs a rebuild as well. Freshly
    // built options already show the current item, hence the return.
    if (launchIds(item) != m_builtLaunches || item.name != m_builtName) {
        buildOptions();
        return;
    }
    // The launches are the same, so the existing editors are refreshed and stay in place.
    for (ProfileLaunchEditor *editor : std::as_const(m_launchEditors))
        editor->sync();
    if (m_options)
        if (auto *check = m_options->findChild<QCheckBox *>(); check && check->isChecked() != item.urlsOnlyOnLaunch)
            check->setChecked(item.urlsOnlyOnLaunch);
}

// Built on first use and kept for later calls. The row owns it, and its actions look at the
// callbacks when triggered, doing nothing if one is empty.
QMenu *AppRow::contextMenu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->addAction(tr("Move up"), this, [this] {
            if (m_onMove)
                m_onMove(-1);
        });
        m_menu->addAction(tr("Move down"), this, [this] {
            if (m_onMove)
                m_onMove(+1);
        });
        m_menu->addSeparator();
        m_menu->addAction(tr("Remove from group"), this, [this] {
            if (m_onRemove)
                m_onRemove();
        });
    }
    return m_menu;
}

void AppRow::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once while the menu is still open, so the menu has to outlive this call,
    // which its being a child of the row ensures.
    contextMenu()->popup(event->globalPos());
}
