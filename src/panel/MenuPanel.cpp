/*
 * Lays out the panel's fixed parts once and makes the list of groups anew whenever the store, the
 * tracker or the launch reports signal a change. A click on a group changes no widget directly:
 * toggle() writes the expanded id to the store, whose signal leads to rebuild(). That method
 * carries the scroll position, the keyboard's group and the announced failures from the old
 * widgets to the new ones. Rows and card headers carry their group's id as a property, by which
 * focus and shortcut marks find their group. Editing, naming and quitting leave through callbacks
 * that the owner can replace.
 */
#include "panel/MenuPanel.h"

#include "model/GroupStore.h"
#include "control/GroupActions.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "panel/CappedHeight.h"
#include "panel/CollapsedGroupRow.h"
#include "panel/ExpandedGroupCard.h"
#include "platform/SetupNotice.h"
#include "style/CircleButton.h"
#include "style/KeyboardUse.h"
#include "style/Rule.h"
#include "style/ShortcutPill.h"
#include "style/SlashLink.h"
#include "style/SymbolTextButton.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Set on a collapsed row itself but on the header of an expanded card, since these are the widgets
// that take the keyboard for their group. A pill inside either one finds its group by walking up
// to this property.
const char kGroupProperty[] = "ostrelGroupId";

// A band of one Theme colour behind its children (the footer).
class Band : public QWidget
{
public:
    Band(Theme::Role role, QWidget *parent = nullptr) : QWidget(parent), m_role(role) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Theme::color(m_role, this)); }

private:
    Theme::Role m_role;
};

} // namespace

// The store, the tracker and the launch reports may each be null; their connections are then left
// out. Signals tell only of later changes, so the sync calls and rebuild() here give the first
// state. They need the widgets they fill, hence their place after the layout.
MenuPanel::MenuPanel(GroupStore *store, RunningApps *running, QWidget *parent)
    : QWidget(parent), m_store(store), m_running(running), m_quit([] { QCoreApplication::quit(); })
{
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::ClickFocus); // holds the keyboard while no group can
    setAccessibleName(QStringLiteral("Ostrel"));
    KeyboardUse::install();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 18, 18, 0);
    body->setSpacing(0);
    outer->addLayout(body);

    auto *header = new QHBoxLayout;
    auto *title = new TextLabel(QStringLiteral("Ostrel"), Theme::serif(28));
    title->setSuffix(QStringLiteral("*"), Theme::serif(16), 10);
    title->setHeading(true);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto *plus = new CircleButton(QStringLiteral("plus"), false, 34, tr("New group"));
    connect(plus, &QAbstractButton::clicked, this, &MenuPanel::newGroup);
    header->addWidget(plus, 0, Qt::AlignVCenter);
    body->addLayout(header);
    body->addSpacing(10);

    m_empty = new QWidget;
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 8, 0, 8);
    empty->setSpacing(10);
    auto *emptyTitle = new TextLabel(tr("Start your first group"), Theme::serif(24));
    emptyTitle->setHeading(true);
    empty->addWidget(emptyTitle);
    auto *invitation = new TextLabel(tr("Collect apps you use together and open them with one shortcut."),
                                     Theme::system(13), Theme::Role::muted);
    invitation->setWordWrap(true);
    // The height of wrapped text depends on its width. That is fixed at 380 - 36 = 344 here, so
    // the height can be settled at once.
    invitation->setFixedHeight(invitation->heightForWidth(kContentWidth));
    empty->addWidget(invitation);
    auto *create = new SlashLink(tr("create a group"));
    connect(create, &QAbstractButton::clicked, this, &MenuPanel::newGroup);
    empty->addWidget(create, 0, Qt::AlignLeft);
    body->addWidget(m_empty);

    // The list's scroll bar has its gutter in the panel's right margin, beside the content.
    m_list = new CappedHeight(CappedHeight::capFor(screen()));
    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(18, 0, 18 - CappedHeight::kGutter, 0);
    listRow->addWidget(m_list);
    outer->addLayout(listRow);
    // From here on, body is a second column below the list. The list sits between the two in a row
    // of its own because its right margin is narrower by the gutter.
    body = new QVBoxLayout;
    body->setContentsMargins(18, 0, 18, 12);
    body->setSpacing(0);
    outer->addLayout(body);

    // Changes that could not be saved: said where the user looks, until the disk takes them.
    m_saveNotice = new TextLabel(QString(), Theme::system(12), Theme::Role::danger);
    m_saveNotice->setWordWrap(true);
    m_saveNotice->setAlert(true);
    body->addWidget(m_saveNotice);

    // What the desktop needs done once (on GNOME: the extension), until the user dismisses it.
    m_setupNotice = new QWidget;
    auto *setup = new QVBoxLayout(m_setupNotice);
    setup->setContentsMargins(0, 6, 0, 6);
    setup->setSpacing(4);
    m_setupText = new TextLabel(QString(), Theme::system(12), Theme::Role::muted);
    m_setupText->setWordWrap(true);
    setup->addWidget(m_setupText);
    auto *dismiss = new SlashLink(tr("got it"));
    connect(dismiss, &QAbstractButton::clicked, this, [] { SetupNotice::shared().dismiss(); });
    setup->addWidget(dismiss, 0, Qt::AlignLeft);
    body->addWidget(m_setupNotice);
    connect(&SetupNotice::shared(), &SetupNotice::changed, this, &MenuPanel::syncSetupNotice);
    syncSetupNotice();

    auto *footer = new Band(Theme::Role::footer);
    footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(8);
    auto *edit = new SymbolTextButton(QStringLiteral("pencil"), tr("Edit groups"));
    connect(edit, &QAbstractButton::clicked, this, [this] {
        // The editor opens on the store's editor selection, else on the first group. With no
        // groups, or no store, it is asked to open without an id.
        std::optional<QUuid> id = m_store ? m_store->editorSelection() : std::nullopt;
        if (!id && m_store && !m_store->groups().isEmpty())
            id = m_store->groups().first().id;
        openEditor(id);
    });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto *quit = new SlashLink(tr("quit"));
    quit->setAccessibleName(tr("Quit Ostrel"));
    // Ostrel holds every group's shortcuts: a stray click or Enter must not end it. The
    // first activation asks, a second one within a few seconds quits.
    auto *disarm = new QTimer(quit);
    disarm->setSingleShot(true);
    disarm->setInterval(kQuitConfirmMs);
    // The running timer is the only record that quit is armed, so text, accessible name and timer
    // must change together, here. The two texts differ in width, hence the updateGeometry().
    const auto setArmed = [quit, disarm](bool armed) {
        quit->setText(armed ? tr("really quit?") : tr("quit"));
        quit->setAccessibleName(armed ? tr("Really quit Ostrel? Activate again to quit") : tr("Quit Ostrel"));
        quit->updateGeometry();
        armed ? disarm->start() : disarm->stop();
    };
    connect(disarm, &QTimer::timeout, quit, [setArmed] { setArmed(false); });
    // The first click finds the timer idle, changes the text and starts the 4000 ms. A second
    // click at 3000 ms quits; one at 5000 ms finds the timer run out and asks again.
    connect(quit, &QAbstractButton::clicked, this, [this, disarm, setArmed] {
        if (!disarm->isActive()) {
            setArmed(true);
            return;
        }
        // Disarmed before the call, so that a replaced quit action that returns leaves the plain
        // link behind.
        setArmed(false);
        if (m_quit)
            m_quit();
    });
    row->addWidget(quit, 0, Qt::AlignVCenter);
    outer->addWidget(footer);

    if (store) {
        connect(store, &GroupStore::saveStateChanged, this, &MenuPanel::syncSaveNotice);
        connect(store, &GroupStore::groupsChanged, this, &MenuPanel::rebuild);
        connect(store, &GroupStore::expandedGroupIDChanged, this, &MenuPanel::rebuild);
        connect(store, &GroupStore::failedHotkeysChanged, this, &MenuPanel::markFailedShortcuts);
    }
    if (running)
        connect(running, &RunningApps::hiddenByBundleIDChanged, this, &MenuPanel::rebuild);
    if (LaunchReports *reports = Workspace::launchReports())
        connect(reports, &LaunchReports::changed, this, &MenuPanel::rebuild);
    syncSaveNotice();
    rebuild();
    KeyboardUse::followReadingOrder(this);
}

// The text has to be set before its height is measured. The height is fixed, so it must be set
// again for each new text, and is 0 when there is none.
void MenuPanel::syncSetupNotice()
{
    const QString notice = SetupNotice::shared().text();
    m_setupText->setText(notice);
    m_setupText->setFixedHeight(notice.isEmpty() ? 0 : m_setupText->heightForWidth(kContentWidth));
    m_setupNotice->setVisible(!notice.isEmpty());
}

void MenuPanel::syncSaveNotice()
{
    const QString notice = m_store ? m_store->saveNotice() : QString();
    m_saveNotice->setText(notice);
    // The 8 on top of the text's own height keeps the notice apart from what follows.
    m_saveNotice->setFixedHeight(notice.isEmpty() ? 0 : m_saveNotice->heightForWidth(kContentWidth) + 8);
    m_saveNotice->setVisible(!notice.isEmpty());
}

// What has to outlast the old list is read before takeWidget() gives it up, because hiding the old
// rows takes the keyboard off them. Without groups the method stops once the old list is gone and
// leaves the scroll area empty.
void MenuPanel::rebuild()
{
    const bool hasGroups = m_store && !m_store->groups().isEmpty();
    m_empty->setVisible(!hasGroups);
    m_list->setVisible(hasGroups);
    // The cap is worked out again each time, so it follows the panel to another screen.
    m_list->setMax(m_uncapped ? QWIDGETSIZE_MAX : CappedHeight::capFor(screen()));

    const int scrolled = m_list->verticalScrollBar()->value();
    // The keyboard stays on the group it was on when its row becomes a card and back.
    QVariant focusedGroup;
    // The walk goes up from the focused widget and stops at the panel. It finds a group when the
    // keyboard is on a row, on a card's header or on something inside them.
    for (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w); w = w->parentWidget())
        if (w->property(kGroupProperty).isValid()) {
            focusedGroup = w->property(kGroupProperty);
            break;
        }
    // A failed launch is announced once, not again each time the list is made anew.
    QSet<QString> toldFailures;
    if (QWidget *old = m_list->widget())
        for (const TextLabel *line : old->findChildren<TextLabel *>(QStringLiteral("launchFailure")))
            if (line->wasAnnounced())
                toldFailures.insert(line->text());
    // The old rows go later: a click on one of them may be what brought us here.
    if (QWidget *old = m_list->takeWidget()) {
        // The old list is taken out first because setWidget() on a scroll area deletes the widget
        // it still holds at once. Once taken, it belongs to this method, which has to delete it.
        old->hide();
        old->deleteLater();
    }
    if (!hasGroups)
        return;
    QWidget *content = buildList();
    for (TextLabel *line : content->findChildren<TextLabel *>(QStringLiteral("launchFailure")))
        if (toldFailures.contains(line->text()))
            line->markAnnounced(); // before it shows
    m_list->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on; the panel's paper shows
    m_list->fitTo(kContentWidth);
    // New pills carry no marks yet. This must follow setWidget() and the setVisible() above, since
    // listContent() finds the pills through m_list.
    markFailedShortcuts();
    if (focusedGroup.isValid())
        for (QWidget *w : content->findChildren<QWidget *>())
            if (w->property(kGroupProperty) == focusedGroup) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    // The scroll bar's range follows the new content only after it is laid out, so the value is
    // set from the event loop; set now, it could be cut to an older range. If 120 was saved and
    // the new list scrolls by only 80, it ends at 80.
    if (scrolled > 0)
        QTimer::singleShot(0, m_list, [list = m_list, scrolled] { list->verticalScrollBar()->setValue(scrolled); });
}

// Needs a store, which rebuild() has checked. The callbacks keep the id and not the group, because
// group refers into the store's list and that may change before a click.
QWidget *MenuPanel::buildList()
{
    auto *content = new QWidget;
    KeyboardUse::markList(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QList<AppGroup> &groups = m_store->groups();
    const std::optional<QUuid> expanded = m_store->expandedGroupID();
    for (qsizetype offset = 0; offset < groups.size(); ++offset) {
        const AppGroup &group = groups[offset];
        const QUuid id = group.id;
        const auto onToggle = [this, id] { toggle(id); };
        const auto onEdit = [this, id] { openEditor(id); };
        const auto onLayout = [this, id](bool save) { rememberPlaces(id, save); };
        // An empty optional equals no id, so with nothing expanded all groups become rows.
        if (expanded == id) {
            column->addSpacing(6);
            auto *card = new ExpandedGroupCard(group, m_running, onToggle, onEdit);
            card->setLayoutActions(onLayout);
            if (QWidget *header = card->header())
                header->setProperty(kGroupProperty, id);
            column->addWidget(card);
            column->addSpacing(6);
            continue;
        }
        auto *row = new CollapsedGroupRow(group, m_running, onToggle, onEdit);
        row->setLayoutActions(onLayout);
        row->setProperty(kGroupProperty, id);
        column->addWidget(row);
        // A rule goes only between two rows, never beside the card. With A, B, C and D and C
        // expanded, A gets one; B does not because the card follows, and D does not because it is
        // last.
        const bool last = offset == groups.size() - 1;
        if (!last && expanded != groups[offset + 1].id)
            column->addWidget(new Rule(true));
    }
    column->addStretch(1);
    return content;
}

void MenuPanel::markFailedShortcuts()
{
    // A shortcut that failed does not look like one that works.
    QWidget *content = listContent();
    if (!content || !m_store)
        return;
    // Each pill takes the id of the nearest widget above it that has one. Only the open shortcut
    // is looked up, so a failed hide or quit shortcut leaves the pill as it is. Marks are set both
    // ways, which also clears one that no longer holds.
    for (ShortcutPill *pill : content->findChildren<ShortcutPill *>())
        for (QWidget *w = pill->parentWidget(); w && w != content; w = w->parentWidget())
            if (const QVariant id = w->property(kGroupProperty); id.isValid()) {
                pill->setFailed(m_store->failedHotkeys().contains(HotkeyTarget{id.toUuid(), GroupHotkeyAction::open}));
                pill->setWaiting(m_store->isWaiting(HotkeyTarget{id.toUuid(), GroupHotkeyAction::open}));
                break;
            }
}

void MenuPanel::setUncapped(bool uncapped)
{
    m_uncapped = uncapped;
    rebuild();
}

// saveLayout() answers with the reason when it could not save and with an empty string when it
// did. The reason goes to the log and the user hears a beep.
void MenuPanel::rememberPlaces(const QUuid &id, bool save)
{
    if (!m_store)
        return;
    if (!save) {
        GroupActions::forgetLayout(*m_store, id);
        return;
    }
    if (const QString why = GroupActions::saveLayout(*m_store, id); !why.isEmpty()) {
        qWarning().noquote() << why;
        Workspace::beep();
    }
}

// The store holds one expanded id, so expanding A while B is open also collapses B. Toggling B
// itself clears the id.
void MenuPanel::toggle(const QUuid &id)
{
    if (!m_store)
        return;
    m_store->setExpandedGroupID(m_store->expandedGroupID() == id ? std::nullopt : std::optional<QUuid>(id));
}

int MenuPanel::idealHeight()
{
    // A pending change (a new cap, rebuilt rows) is only measured once the layout ran.
    layout()->activate();
    return sizeHint().height();
}

// isVisibleTo() asks whether the list would show once the panel does. isVisible() would be false
// until the panel is on screen, and the rebuild() in the constructor would then leave its pills
// unmarked.
QWidget *MenuPanel::listContent() const
{
    return m_list->isVisibleTo(this) ? m_list->widget() : nullptr;
}

// The group is in the store before it has been named; only its id is handed on.
void MenuPanel::newGroup()
{
    if (!m_store)
        return;
    const AppGroup group = m_store->addGroup();
    if (m_nameNewGroup)
        m_nameNewGroup(group.id);
    else
        openEditor(group.id);
}

// buildList() adds the groups in order, so the first widget with an id belongs to the top group.
void MenuPanel::focusFirstGroup()
{
    if (QWidget *content = listContent())
        for (QWidget *w : content->findChildren<QWidget *>())
            if (w->property(kGroupProperty).isValid()) {
                w->setFocus(Qt::ActiveWindowFocusReason);
                return;
            }
    setFocus(Qt::ActiveWindowFocusReason);
}

// A spontaneous show comes from the window system, as when a minimised window returns, and leaves
// the keyboard where it was.
void MenuPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Otherwise the window would give the keyboard to the first control, "+".
    if (!event->spontaneous())
        focusFirstGroup();
}

// Without a callback, requests to edit do nothing.
void MenuPanel::openEditor(std::optional<QUuid> id)
{
    if (m_openEditor)
        m_openEditor(id);
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::color(Theme::Role::paper, this));
}
