/*
 * Shows one group on a scrollable page, where its name, three shortcuts, app list and window
 * places can be edited. The group itself is not kept here: edits read a fresh copy through
 * m_group, change it and set it back, or hand the binding or the group's id to a helper. When the
 * store signals a change, sync() compares the widgets with the group and updates what differs. The
 * constructor builds all the fixed widgets first, connects the store and then calls sync(), which
 * makes the app rows and decides which notices show. Files to add come from the chooser, the
 * running apps menu or a drop, and all three end in add().
 */
#include "editor/GroupDetailView.h"

#include "control/CompositorBindings.h"
#include "control/GroupActions.h"
#include "control/RunningApps.h"
#include "control/Workspace.h"
#include "editor/AppChooserDialog.h"
#include "editor/AppListEdits.h"
#include "editor/AppRow.h"
#include "editor/DropBorder.h"
#include "editor/DropHint.h"
#include "editor/FieldColors.h"
#include "editor/PaperPage.h"
#include "editor/RecorderPill.h"
#include "editor/ShortcutRecorder.h"
#include "editor/TextLinkButton.h"
#include "hotkeys/HotkeyManager.h"
#include "style/CircleButton.h"
#include "style/Rule.h"
#include "style/SlashLink.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

// The threshold is warning, so the debug and info lines below stay silent until a logging rule
// such as "ostrel.editor.debug=true" turns them on.
Q_LOGGING_CATEGORY(lcDetail, "ostrel.editor", QtWarningMsg)

namespace {

// Shared by all views in the process. While it is empty, chooseApps() opens AppChooserDialog
// instead.
std::function<QStringList(QWidget *)> gAppChooser;

// Wraps a widget in a box of its own so that one item of a column can have extra space without
// changing the column's spacing. The box becomes the parent and owner of `inner`, whatever parent
// it had before. Margins run left, top, right, bottom: {0, 8, 0, 0} puts 8 pixels above.
QWidget *padded(QWidget *inner, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    inner->setParent(box);
    l->addWidget(inner);
    return box;
}

// Together with setHotkeyOf() this is the one place here that maps an action to its field in the
// group, so a new action needs a case in both. Neither switch has a default, which lets the
// compiler warn about a missing case.
std::optional<Hotkey> hotkeyOf(const AppGroup &g, GroupHotkeyAction action)
{
    switch (action) {
    case GroupHotkeyAction::open: return g.hotkey;
    case GroupHotkeyAction::hide: return g.hideHotkey;
    case GroupHotkeyAction::quit: return g.quitHotkey;
    }
    // Reached just for a value outside the enumerators; it reads as "no shortcut".
    return std::nullopt;
}

void setHotkeyOf(AppGroup &g, GroupHotkeyAction action, const std::optional<Hotkey> &hotkey)
{
    switch (action) {
    case GroupHotkeyAction::open: g.hotkey = hotkey; break;
    case GroupHotkeyAction::hide: g.hideHotkey = hotkey; break;
    case GroupHotkeyAction::quit: g.quitHotkey = hotkey; break;
    }
}

// False both when there is no key service and when the service can't work in this session. The
// notice, the binding lines and the clash texts all depend on this answer, so they change
// together.
bool keysAvailable()
{
    const GlobalKeyService *service = HotkeyManager::shared().service();
    return service && service->isAvailable();
}

} // namespace

// Replaces the chooser for all views, open ones included, since it is looked up at the time of the
// click. An empty function brings the dialog back.
void GroupDetailView::setAppChooser(std::function<QStringList(QWidget *)> chooser)
{
    gAppChooser = std::move(chooser);
}

// Pads both numbers with zeros to at least two digits: (3, 12) gives "Group 03 / 12", while 100
// keeps its three digits.
QString GroupDetailView::numberLine(int position, int count)
{
    return tr("Group %1 / %2").arg(position, 2, 10, QLatin1Char('0')).arg(count, 2, 10, QLatin1Char('0'));
}

GroupDetailView::GroupDetailView(GroupBinding group, GroupStore *store, RunningApps *running, QWidget *parent)
    : GutterScrollArea(parent), m_group(std::move(group)), m_store(store), m_running(running)
{
    // Tab goes to the controls inside, not to the scroller around them.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true); // drags arrive at the viewport

    // Has no parent until setWidget() below gives it to the scroll area, which then owns it.
    // QScrollArea wants the layout in place before that call, so the page is filled first.
    auto *page = new PaperPage;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(32, 24, 32, 24);
    col->setSpacing(0);

    const AppGroup g = m_group.get();
    m_number = new TextLabel(numberText(), Theme::system(12), Theme::Role::muted, page);
    col->addWidget(m_number);

    m_name = new QLineEdit(g.name, page);
    m_name->setPlaceholderText(tr("Group name"));
    m_name->setAccessibleName(tr("Group name"));
    m_name->setFrame(false);
    m_name->setFont(Theme::system(kNamePoints, QFont::Medium));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Measured with the full-size font, so the field keeps at least this height when fitName()
    // picks a smaller one and the page below doesn't jump.
    m_name->setMinimumHeight(QFontMetrics(m_name->font()).height());
    // eventFilter() uses this to set the colours before a paint and to fit the name again after a
    // resize.
    m_name->installEventFilter(this);
    connect(m_name, &QLineEdit::textChanged, this, &GroupDetailView::fitName);
    // textEdited comes from typing and not from setText(), so the name that sync() puts in the
    // field is not written back to the group. textChanged above comes in both cases, so the font
    // fits either way.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        AppGroup copy = m_group.get();
        copy.name = text;
        m_group.set(copy);
    });
    col->addWidget(padded(m_name, {0, 4, 0, 0}, page));

    auto *shortcuts = new QWidget(page);
    auto *block = new QVBoxLayout(shortcuts);
    block->setContentsMargins(0, 18, 0, 0);
    block->setSpacing(10);
    block->addWidget(shortcutRow(tr("Open"), tr("Opens all apps"), GroupHotkeyAction::open));
    block->addWidget(shortcutRow(tr("Hide / show"), tr("Hides the open apps, press again to show them"),
                                 GroupHotkeyAction::hide));
    block->addWidget(shortcutRow(tr("Quit"), tr("Quits the open apps"), GroupHotkeyAction::quit));
    m_notice = new TextLabel(unavailableNotice(), Theme::system(12), Theme::Role::muted, shortcuts);
    m_notice->setWordWrap(true);
    m_notice->setVisible(!keysAvailable());
    block->addWidget(m_notice);
    // Sway and Hyprland run Ostrel's commands from their own config: the lines to paste there.
    m_bindings = new QWidget(shortcuts);
    auto *bindingsColumn = new QVBoxLayout(m_bindings);
    bindingsColumn->setContentsMargins(0, 0, 0, 0);
    bindingsColumn->setSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_bindingText = new TextLabel(QString(), mono, Theme::Role::ink, m_bindings);
    m_bindingText->setWordWrap(true);
    m_bindingText->setObjectName(QStringLiteral("bindingLines"));
    bindingsColumn->addWidget(m_bindingText);
    m_copyBindings = new TextLinkButton(tr("Copy these lines"), Theme::system(12), m_bindings);
    m_copyBindings->setAccessibleName(tr("Copy the binding lines for the compositor's config"));
    connect(m_copyBindings, &QAbstractButton::clicked, this, &GroupDetailView::copyBindingLines);
    bindingsColumn->addWidget(m_copyBindings, 0, Qt::AlignRight);
    // Hidden until sync() finds lines to show.
    m_bindings->setVisible(false);
    block->addWidget(m_bindings);
    col->addWidget(shortcuts);

    col->addWidget(padded(new Rule(true), {0, 8, 0, 0}, page));

    auto *header = new QWidget(page);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 12, 0, 12);
    auto *appsTitle = new TextLabel(tr("Apps"), Theme::system(12, QFont::Medium), Theme::Role::ink, header);
    appsTitle->setHeading(true);
    headerRow->addWidget(appsTitle);
    headerRow->addStretch(1);
    auto *runningLink = new SlashLink(tr("add running app"), header);
    connect(runningLink, &QAbstractButton::clicked, this, [this, runningLink] {
        // Opens the menu with its top left corner at the link's bottom left. popup() returns at
        // once, and the chosen action does the adding later.
        runningAppMenu()->popup(runningLink->mapToGlobal(QPoint(0, runningLink->height())));
    });
    headerRow->addWidget(runningLink);
    headerRow->addSpacing(12);
    auto *addLink = new SlashLink(tr("add apps"), header);
    connect(addLink, &QAbstractButton::clicked, this, &GroupDetailView::chooseApps);
    headerRow->addWidget(addLink);
    col->addWidget(header);

    m_dropHint = new DropHint(page);
    col->addWidget(m_dropHint);

    auto *apps = new QWidget(page);
    m_appsLayout = new QVBoxLayout(apps);
    m_appsLayout->setContentsMargins(0, 0, 0, 0);
    m_appsLayout->setSpacing(0);
    col->addWidget(apps);

    col->addWidget(padded(new Rule(true), {0, 14, 0, 0}, page));

    auto *footer = new QWidget(page);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 14, 0, 0);
    footerRow->setSpacing(8);
    auto *open = new CircleButton(QStringLiteral("arrow.up.right"), true, 40, tr("Open all"), footer);
    auto *hide = new CircleButton(QStringLiteral("eye.slash"), false, 40, tr("Hide all"), footer);
    auto *quit = new CircleButton(QStringLiteral("xmark"), false, 40, tr("Quit all"), footer);
    // sync() names these buttons by index, so the order open, hide, quit must stay.
    m_groupButtons = {open, hide, quit};
    connect(open, &QAbstractButton::clicked, this, [this] { GroupActions::open(m_group.get()); });
    connect(hide, &QAbstractButton::clicked, this, [this] { GroupActions::hide(m_group.get()); });
    connect(quit, &QAbstractButton::clicked, this, [this] { GroupActions::quit(m_group.get()); });
    footerRow->addWidget(open);
    footerRow->addWidget(hide);
    footerRow->addWidget(quit);
    footerRow->addStretch(1);
    m_count = new TextLabel(countText(), Theme::system(13), Theme::Role::muted, footer);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    footerRow->addWidget(m_count);
    col->addWidget(footer);

    // A layout: where the group's windows go when it opens.
    auto *places = new QWidget(page);
    auto *placesColumn = new QVBoxLayout(places);
    placesColumn->setContentsMargins(0, 10, 0, 0);
    placesColumn->setSpacing(4);
    auto *placesRow = new QHBoxLayout;
    placesRow->setSpacing(16);
    m_rememberPlaces = new TextLinkButton(tr("Remember where these windows are"), Theme::system(12), places);
    // saveLayout() works on a local copy and answers with the reason it failed, or an empty
    // string. The copy is stored on success alone, so a failure leaves the remembered places as
    // they were. The error is made visible before it is announced.
    connect(m_rememberPlaces, &QAbstractButton::clicked, this, [this] {
        AppGroup g = m_group.get();
        const QString why = GroupActions::saveLayout(g);
        m_placesError->setText(why);
        m_placesError->setVisible(!why.isEmpty());
        if (why.isEmpty())
            m_group.set(g);
        else
            m_placesError->announce();
    });
    placesRow->addWidget(m_rememberPlaces);
    m_forgetPlaces = new TextLinkButton(tr("Forget"), Theme::system(12), places);
    // An error left from an earlier try to remember is cleared first, whatever forgetLayout() then
    // answers.
    connect(m_forgetPlaces, &QAbstractButton::clicked, this, [this] {
        AppGroup g = m_group.get();
        m_placesError->hide();
        if (GroupActions::forgetLayout(g))
            m_group.set(g);
    });
    placesRow->addWidget(m_forgetPlaces);
    placesRow->addStretch(1);
    placesColumn->addLayout(placesRow);
    m_placesNote = new TextLabel(placesText(), Theme::system(12), Theme::Role::muted, places);
    m_placesNote->setWordWrap(true);
    placesColumn->addWidget(m_placesNote);
    m_placesError = new TextLabel(QString(), Theme::system(12), Theme::Role::danger, places);
    m_placesError->setWordWrap(true);
    m_placesError->setAlert(true);
    m_placesError->hide();
    placesColumn->addWidget(m_placesError);
    col->addWidget(places);
    col->addStretch(1);

    setWidget(page);
    m_border = new DropBorder(this);

    // The store may be null; the page then still shows the group, but no signal refreshes it.
    if (m_store) {
        connect(m_store, &GroupStore::groupsChanged, this, &GroupDetailView::sync);
        connect(m_store, &GroupStore::failedHotkeysChanged, this, &GroupDetailView::sync);
    }
    // A change in what is hidden touches no row or shortcut here, so the lighter syncTexts() is
    // enough.
    if (m_running)
        connect(m_running, &RunningApps::hiddenByBundleIDChanged, this, &GroupDetailView::syncTexts);
    // The first fill: until now there are no app rows, and the clash labels, the notice lines and
    // the drop hint don't yet match the group.
    sync();
}

// Builds the title, hint and recorder on one line, with a clash text and a "Use a free one" link
// below, both right-aligned. The box has no parent here; adding it to the caller's layout gives it
// one. The parts that sync() must reach later are noted in m_shortcutRows.
QWidget *GroupDetailView::shortcutRow(const QString &title, const QString &hint, GroupHotkeyAction action)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *line = new QHBoxLayout;
    auto *titleLabel = new TextLabel(title, Theme::system(13), Theme::Role::ink, box);
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(titleLabel);
    // The hint wraps under itself rather than being cut where the recorder begins.
    auto *hintLabel = new TextLabel(hint, Theme::system(12), Theme::Role::muted, box);
    hintLabel->setWordWrap(true);
    // Ignored makes the layout disregard the hint's preferred width, so it gets the room the title
    // and the recorder leave. The height-for-width flag then lets the row grow when the text wraps
    // in that room.
    QSizePolicy hintPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hintPolicy.setHeightForWidth(true);
    hintLabel->setSizePolicy(hintPolicy);
    hintLabel->setObjectName(QStringLiteral("shortcutHint"));
    line->addWidget(hintLabel, 1, Qt::AlignVCenter);
    const GroupBinding group = m_group;
    // Both functions hold a copy of the group binding and the action, not a copy of the group. The
    // setter reads the group again before it changes one field, so a name or app list edited in
    // the meantime is kept.
    Binding<std::optional<Hotkey>> binding(
        [group, action] { return hotkeyOf(group.get(), action); },
        [group, action](const std::optional<Hotkey> &hotkey) {
            AppGroup g = group.get();
            setHotkeyOf(g, action, hotkey);
            group.set(g);
        });
    auto *recorder = new ShortcutRecorder(binding, m_store, box);
    // Three recorders side by side: each says which shortcut it holds.
    switch (action) {
    case GroupHotkeyAction::open: recorder->setAccessibleNames(tr("Open shortcut: %1"), tr("Clear open shortcut")); break;
    case GroupHotkeyAction::hide: recorder->setAccessibleNames(tr("Hide shortcut: %1"), tr("Clear hide shortcut")); break;
    case GroupHotkeyAction::quit: recorder->setAccessibleNames(tr("Quit shortcut: %1"), tr("Clear quit shortcut")); break;
    }
    line->addWidget(recorder);
    col->addLayout(line);
    auto *clash = new TextLabel(tr("Already used by another group or app. Try another."), Theme::system(12),
                                Theme::Role::danger, box);
    clash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clash->setAlert(true);
    col->addWidget(clash, 0, Qt::AlignRight);
    // A shortcut the desktop took since it was chosen keeps failing until the user changes
    // it: one click gives it the first default the desktop leaves free.
    auto *useFree = new TextLinkButton(tr("Use a free one"), Theme::system(12), box);
    useFree->setObjectName(QStringLiteral("useFreeShortcut"));
    switch (action) {
    case GroupHotkeyAction::open: useFree->setAccessibleName(tr("Use a free open shortcut")); break;
    case GroupHotkeyAction::hide: useFree->setAccessibleName(tr("Use a free hide shortcut")); break;
    case GroupHotkeyAction::quit: useFree->setAccessibleName(tr("Use a free quit shortcut")); break;
    }
    useFree->hide();
    col->addWidget(useFree, 0, Qt::AlignRight);
    // Nothing is updated here on success: the new shortcut reaches the recorder and the clash text
    // through the store's signals and sync().
    connect(useFree, &QAbstractButton::clicked, this, [this, action] {
        if (m_store && !m_store->useFreeHotkey(m_group.id(), action))
            qCInfo(lcDetail) << "no free shortcut for" << actionName(action);
    });
    m_shortcutRows.append({action, recorder, clash, useFree});
    return box;
}

QString GroupDetailView::numberText() const
{
    // Finds the group by id in the store's list and counts from 1: the second of four groups reads
    // "Group 02 / 04". The position stays 1 when the id is not in the list.
    const QUuid id = m_group.id();
    int position = 1;
    int count = 0;
    if (m_store) {
        const QList<AppGroup> &groups = m_store->groups();
        count = int(groups.size());
        for (int i = 0; i < groups.size(); ++i)
            if (groups.at(i).id == id)
                position = i + 1;
    }
    return numberLine(position, count);
}

QString GroupDetailView::placesText() const
{
    return GroupActions::hasLayout(m_group.get()) ? tr("Open puts the windows back where they were remembered.")
                                                   : tr("Windows open where the desktop puts them.");
}

QString GroupDetailView::countText() const
{
    const AppGroup g = m_group.get();
    // Without a RunningApps object the count is 0, so three apps read "0 of 3 open".
    const int running = m_running ? m_running->runningCount(g) : 0;
    return tr("%1 of %2 open").arg(running).arg(g.apps.size());
}

// Puts the key service's own reason in the brackets, or a general one when there is no service or
// it gives none.
QString GroupDetailView::unavailableNotice() const
{
    const GlobalKeyService *service = HotkeyManager::shared().service();
    QString reason = service ? service->unavailableReason() : QString();
    if (reason.isEmpty())
        reason = tr("this desktop offers no way to claim them");
    return tr("Global shortcuts can’t be used in this session (%1). They are kept, and work where they can.").arg(reason);
}

// Empty when the keys work in this session, when the session has no known binding syntax, or when
// there is no store. sync() hides the whole block on an empty result, and copyBindingLines() does
// nothing, so those conditions are kept in this one place.
QString GroupDetailView::bindingLines() const
{
    const CompositorBindings::Syntax syntax = CompositorBindings::sessionSyntax();
    if (keysAvailable() || syntax == CompositorBindings::Syntax::none || !m_store)
        return {};
    return CompositorBindings::lines(syntax, m_store->groups(),
                                     CompositorBindings::programName(QCoreApplication::applicationFilePath()), m_group.id())
        .trimmed();
}

void GroupDetailView::copyBindingLines()
{
    const QString lines = bindingLines();
    if (lines.isEmpty())
        return;
    // bindingLines() trims its result, so the last line end is put back for pasting into a file.
    QGuiApplication::clipboard()->setText(lines + u'\n');
    m_copyBindings->setText(tr("Copied"));
    // The button is also the timer's context object: if it is destroyed within the two seconds,
    // the call is dropped and the captured pointer is never used.
    QTimer::singleShot(2000, m_copyBindings, [button = m_copyBindings] { button->setText(tr("Copy these lines")); });
}

ShortcutRecorder *GroupDetailView::recorder(GroupHotkeyAction action) const
{
    for (const ShortcutRow &row : m_shortcutRows)
        if (row.action == action)
            return row.recorder;
    return nullptr;
}

// Turns a reason into a sentence by raising its first letter: "used by Mail" becomes "Used by
// Mail. Try another."
QString GroupDetailView::clashSentence(const QString &reason)
{
    // Who holds the combination tells the user what to change: another application, or
    // which of their own shortcuts.
    if (reason.isEmpty())
        return tr("Already used by another group or app. Try another.");
    return tr("%1. Try another.").arg(reason.left(1).toUpper() + reason.mid(1));
}

QAbstractButton *GroupDetailView::useFreeButton(GroupHotkeyAction action) const
{
    for (const ShortcutRow &row : m_shortcutRows)
        if (row.action == action)
            return row.useFree;
    return nullptr;
}

// Returns what the user can read under the recorder, which may also be the text about waiting for
// approval. isHidden() asks about the label's own state; isVisible() would be false as well
// whenever the window around it is not shown.
QString GroupDetailView::clashText(GroupHotkeyAction action) const
{
    for (const ShortcutRow &row : m_shortcutRows)
        if (row.action == action && !row.clash->isHidden())
            return row.clash->text();
    return {};
}

bool GroupDetailView::dropHintVisible() const
{
    return !m_dropHint->isHidden();
}

// Puts a new label in the old one's place in the layout and writes the new pointer back through
// the reference, so callers must pass the member itself, not a copy. Font, size policy and the
// alert flag are carried over; anything else set on a label, its visibility included, is not. When
// the text is the same nothing happens, even if `role` differs.
void GroupDetailView::replaceLabel(TextLabel *&label, const QString &text, Theme::Role role)
{
    if (label->text() == text)
        return;
    auto *fresh = new TextLabel(text, label->font(), role, label->parentWidget());
    fresh->setSizePolicy(label->sizePolicy());
    fresh->setAlert(label->isAlert());
    // replaceWidget() hands back the layout item that held the old label, and the caller must
    // delete it. The label itself is not deleted with it.
    delete label->parentWidget()->layout()->replaceWidget(label, fresh);
    // Out of the layout but alive until the event loop runs: hidden, so that no paint or
    // snapshot in between draws it in a corner.
    label->hide();
    label->deleteLater();
    label = fresh;
}

void GroupDetailView::fitName()
{
    // A long name is drawn smaller, down to 20 points, rather than cut mid-letter; longer
    // still, the field scrolls as fields do and its tooltip holds the whole name.
    // The line edit's own side margins (2 each), and the cursor after the last letter: a
    // name that fills the room to the pixel would scroll its start off for the cursor.
    const int room = m_name->contentsRect().width() - 4 - 2;
    // With a contents width of 306 the room is 300. The loop starts again from the full size at
    // each call, so a name that got shorter, or a field that got wider, grows its font back. It
    // goes down a point at a time until the text fits or the smallest size is reached.
    const QString text = m_name->text();
    int size = kNamePoints;
    QFont font = Theme::system(size, QFont::Medium);
    while (size > kNameMinPoints && QFontMetrics(font).horizontalAdvance(text) > room)
        font = Theme::system(--size, QFont::Medium);
    // A resize leads back into this method, so an unchanged font is left alone to spare another
    // round of layout.
    if (m_name->font() != font)
        m_name->setFont(font);
    m_name->setToolTip(QFontMetrics(font).horizontalAdvance(text) > room ? text : QString());
}

// Refreshes the texts that can change without any change to the rows: position, running count and
// window places. The accessible names carry the group's name, so they are set again here after a
// rename.
void GroupDetailView::syncTexts()
{
    replaceLabel(m_number, numberText(), Theme::Role::muted);
    replaceLabel(m_count, countText(), Theme::Role::muted);
    if (m_placesNote) {
        m_placesNote->setText(placesText());
        const AppGroup g = m_group.get();
        m_rememberPlaces->setAccessibleName(tr("Remember where the windows of %1 are").arg(g.name));
        m_forgetPlaces->setVisible(GroupActions::hasLayout(g));
        m_forgetPlaces->setAccessibleName(tr("Forget where the windows of %1 go").arg(g.name));
    }
}

// Brings the whole page in line with the group. It runs after each change the store signals,
// including those made on this page, so it must not disturb a field in use: texts are compared
// before they are set, and the app rows are kept when their order is the same.
void GroupDetailView::sync()
{
    const AppGroup g = m_group.get();
    // While the user types, the group already holds the same text, so the field is left alone.
    // setText() would move the cursor to the end.
    if (m_name->text() != g.name) {
        m_name->setText(g.name);
        // Read, not being typed: a name too long for the field shows from its start.
        if (!m_name->hasFocus())
            m_name->setCursorPosition(0);
    }
    // Screen readers hear which group a footer button acts on.
    if (m_groupButtons.size() == 3) {
        const QString name = g.name.isEmpty() ? tr("this group") : g.name;
        m_groupButtons.at(0)->setAccessibleName(tr("Open all apps of %1").arg(name));
        m_groupButtons.at(1)->setAccessibleName(tr("Hide all apps of %1").arg(name));
        m_groupButtons.at(2)->setAccessibleName(tr("Quit all apps of %1").arg(name));
    }
    const bool available = keysAvailable();
    // A reference that is not const, because replaceLabel() stores the new label in row.clash.
    for (ShortcutRow &row : m_shortcutRows) {
        row.recorder->sync();
        // The store keeps failures and waiting by group and action together, so the same action in
        // another group doesn't show here.
        const HotkeyTarget target{g.id, row.action};
        const bool failed = m_store && m_store->failedHotkeys().contains(target);
        const bool waiting = m_store && m_store->isWaiting(target);
        // Failure wins over waiting when both hold. When neither does, the old text stays in the
        // label, which is hidden below.
        if (failed)
            replaceLabel(row.clash, clashSentence(m_store->failureReason(target)), Theme::Role::danger);
        else if (waiting)
            replaceLabel(row.clash, tr("Waiting for your approval in the desktop's dialog."), Theme::Role::muted);
        if (available && failed && row.clash->isHidden())
            qCDebug(lcDetail).noquote() << "clash under" << actionName(row.action) << "of"
                                        << g.id.toString(QUuid::WithoutBraces) + ':' << row.clash->text();
        // Set after replaceLabel(), since a new label doesn't take over the old one's visibility.
        // Without global keys these stay hidden, and m_notice speaks for all three shortcuts.
        row.clash->setVisible(available && (failed || waiting));
        row.useFree->setVisible(available && failed);
    }
    m_notice->setVisible(!available);
    const QString lines = bindingLines();
    if (m_bindingText->text() != lines)
        m_bindingText->setText(lines);
    m_bindings->setVisible(!lines.isEmpty());
    syncApps();
    syncTexts();
}

// Matches the rows to the group's apps by uid. With rows A, B, C and a group that now holds C, A,
// all rows leave the layout, C and A are put back in that order, and B is deleted. If the order is
// unchanged, the layout is not touched.
void GroupDetailView::syncApps()
{
    const AppGroup g = m_group.get();
    QList<QUuid> order;
    for (const AppItem &a : g.apps)
        order.append(a.uid);
    // m_rowOrder holds the rows as shown, and m_rows.key() finds the uid of each, which gives a
    // list that can be compared with the group's.
    QList<QUuid> current;
    for (AppRow *row : std::as_const(m_rowOrder))
        current.append(m_rows.key(row));

    if (order != current) {
        // Rows are kept by uid, so a row being edited survives a move of another one.
        for (QWidget *rule : std::as_const(m_rowRules)) {
            m_appsLayout->removeWidget(rule);
            rule->deleteLater();
        }
        m_rowRules.clear();
        for (AppRow *row : std::as_const(m_rowOrder))
            m_appsLayout->removeWidget(row);
        QHash<QUuid, AppRow *> kept;
        m_rowOrder.clear();
        for (const AppItem &a : g.apps) {
            // take() empties m_rows as rows are reused, so what is left after the loop are the
            // rows whose apps are gone.
            AppRow *row = m_rows.take(a.uid);
            if (!row) {
                const QUuid uid = a.uid;
                const GroupBinding group = m_group;
                // Looks the app up by uid at each call, because its place in the list can change
                // while the row lives.
                Binding<AppItem> binding(
                    [group, uid] {
                        for (const AppItem &item : group.get().apps)
                            if (item.uid == uid)
                                return item;
                        // The app may be removed while its row still exists, since rows are
                        // deleted later. The row then reads an item that holds nothing but its
                        // uid.
                        AppItem gone;
                        gone.uid = uid;
                        return gone;
                    },
                    [group, uid](const AppItem &value) {
                        AppGroup copy = group.get();
                        for (AppItem &item : copy.apps)
                            if (item.uid == uid)
                                item = value;
                        group.set(copy);
                    });
                row = new AppRow(binding, [this, uid] { removeApp(uid); }, [this, uid](int step) { move(uid, step); },
                                 m_running, m_appsLayout->parentWidget());
            }
            // A rule goes before each row but the first, so three apps get two rules.
            if (!m_rowOrder.isEmpty()) {
                auto *rule = new Rule(false, m_appsLayout->parentWidget());
                m_appsLayout->addWidget(rule);
                m_rowRules.append(rule);
            }
            m_appsLayout->addWidget(row);
            row->show();
            kept.insert(a.uid, row);
            m_rowOrder.append(row);
        }
        for (AppRow *gone : std::as_const(m_rows)) {
            // A removal can start in the row's own callback to removeApp(), so the row must
            // outlive this call: it is hidden now and deleted from the event loop.
            gone->hide();
            gone->deleteLater();
        }
        m_rows = kept;
    }
    // Runs for kept rows too, and when the order is unchanged, since an app's own settings can
    // change without moving it.
    for (AppRow *row : std::as_const(m_rowOrder))
        row->sync();
    m_dropHint->setVisible(g.apps.isEmpty());
}

// The common way in for the chooser, the running apps menu and drops. It passes the binding
// itself, while move() and removeApp() edit a copy and store it when the helper reports a change.
int GroupDetailView::add(const QStringList &paths)
{
    return AppListEdits::add(m_group, paths);
}

void GroupDetailView::move(const QUuid &uid, int step)
{
    AppGroup g = m_group.get();
    if (AppListEdits::move(g.apps, uid, step))
        m_group.set(g);
}

void GroupDetailView::removeApp(const QUuid &uid)
{
    AppGroup g = m_group.get();
    if (AppListEdits::remove(g.apps, uid))
        m_group.set(g);
}

void GroupDetailView::chooseApps()
{
    const QStringList paths = gAppChooser ? gAppChooser(this) : AppChooserDialog::choose(this);
    add(paths);
}

// Without a workspace service the list of running apps is empty, and so the menu has nothing to
// draw on.
QList<RunningApplication> GroupDetailView::runningRegularApps() const
{
    const WorkspaceService *workspace = Workspace::service();
    return AppListEdits::offerable(workspace ? workspace->runningApplications() : QList<RunningApplication>{},
                                   m_group.get());
}

// The menu is made once and filled again at each call, so it shows the apps running now. clear()
// also deletes the earlier actions, which belong to the menu.
QMenu *GroupDetailView::runningAppMenu()
{
    if (!m_runningMenu)
        m_runningMenu = new QMenu(this);
    m_runningMenu->clear();
    for (const RunningApplication &app : runningRegularApps()) {
        // The title falls back from the app's name to its identifier and then to "App", so no
        // entry is blank.
        QString title = app.localizedName;
        if (title.isEmpty())
            title = app.bundleIdentifier;
        if (title.isEmpty())
            title = tr("App");
        const QString path = app.bundlePath;
        // The path is copied into the action, so the entry still works if the app quits while the
        // menu is open. An app without a path adds nothing.
        m_runningMenu->addAction(title, this, [this, path] {
            if (!path.isEmpty())
                add({path});
        });
    }
    return m_runningMenu;
}

// The border lies over the page outside any layout, so it is given the view's full size and raised
// above the other children.
void GroupDetailView::setDropState(bool on)
{
    m_dropState = on;
    m_border->setGeometry(rect());
    m_border->setVisible(on);
    m_border->raise();
}

// A drag without URLs is not accepted and shows no border.
void GroupDetailView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDropState(true);
    }
}

void GroupDetailView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void GroupDetailView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropState(false);
}

void GroupDetailView::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the border is taken down here as well.
    setDropState(false);
    // Accepted whatever it held: files that are no application entries are skipped quietly.
    event->acceptProposedAction();
    add(AppListEdits::localPaths(event->mimeData()->urls()));
}

void GroupDetailView::resizeEvent(QResizeEvent *event)
{
    GutterScrollArea::resizeEvent(event);
    // No layout holds the border, so it has to follow the view's size by hand.
    m_border->setGeometry(rect());
}

bool GroupDetailView::event(QEvent *event)
{
    // Where the recorders are on screen, for scripts that drive the editor with xdotool.
    if (event->type() == QEvent::WindowActivate && lcDetail().isDebugEnabled()) {
        for (const ShortcutRow &row : std::as_const(m_shortcutRows)) {
            // The pill's centre in global coordinates, taken when the window becomes active.
            const QPoint at = row.recorder->pill()->mapToGlobal(row.recorder->pill()->rect().center());
            qCDebug(lcDetail, "recorder %s of %s at %d,%d", row.action == GroupHotkeyAction::open ? "open"
                                                            : row.action == GroupHotkeyAction::hide ? "hide" : "quit",
                    qPrintable(m_group.id().toString(QUuid::WithoutBraces)), at.x(), at.y());
        }
    }
    return GutterScrollArea::event(event);
}

// The filter runs before the field handles the event, so colours set at a paint count for that
// same paint. By the time of a resize event the field already has its new width, which fitName()
// reads. Both events still go on to the field unless the base class stops them.
bool GroupDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::Paint)
        FieldColors::apply(m_name);
    if (watched == m_name && event->type() == QEvent::Resize)
        fitName();
    return GutterScrollArea::eventFilter(watched, event);
}
