/*
 * Edits one launch of an app: a line that picks the browser profile, shown just for items with a
 * browser family, and a field for each URL. The launch is reached through the binding m_launch; an
 * edit reads it, changes the copy and sets it back. Edits made by buttons or the menu then call
 * sync(), which brings the widgets in line with the binding, while typing writes straight through
 * urlBinding(). A new list of profiles needs more than sync(): refreshProfiles() and grantAccess()
 * clear the cache and build the whole profile line again.
 */
#include "editor/ProfileLaunchEditor.h"

#include "control/BrowserProfiles.h"
#include "editor/CapsuleMenuButton.h"
#include "editor/DialogFolderChooser.h"
#include "editor/PlusButton.h"
#include "editor/TextLinkButton.h"
#include "editor/UrlField.h"
#include "style/SmallIconButton.h"
#include "style/TextLabel.h"
#include "style/Theme.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>

#include <memory>

namespace {
// Shared by all editors and not owned. While it is set it must stay alive, since grantAccess()
// dereferences it; null means that a dialog is used.
FolderChooser *gChooser = nullptr;
} // namespace

void ProfileLaunchEditor::setFolderChooser(FolderChooser *chooser)
{
    gChooser = chooser;
}

ProfileLaunchEditor::ProfileLaunchEditor(Binding<ProfileLaunch> launch, const AppItem &item, bool canRemove,
                                         std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_launch(std::move(launch)), m_item(item), m_canRemove(canRemove),
      m_onRemove(std::move(onRemove)), m_layout(new QVBoxLayout(this)), m_urlBox(new QWidget(this)),
      m_urlLayout(new QVBoxLayout(m_urlBox))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_urlLayout->setContentsMargins(0, 0, 0, 0);
    m_urlLayout->setSpacing(0);

    if (m_item.browserFamily())
        buildProfileLine();
    m_layout->addWidget(m_urlBox);
    buildUrlRows();

    auto *addUrl = new PlusButton(tr("Add URL"), tr("Add another URL for this profile"), this);
    addUrl->setAccessibleName(tr("Add another URL for %1").arg(context()));
    connect(addUrl, &QAbstractButton::clicked, this, &ProfileLaunchEditor::addUrl);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 4, 0, 4);
    addRow->addWidget(addUrl);
    addRow->addStretch(1);
    m_layout->addLayout(addRow);
}

QString ProfileLaunchEditor::context() const
{
    // Two launches of one browser may show the same profile: their place tells them apart,
    // as "profile 2" (the editor calls each launch a profile).
    const QUuid id = m_launch.get().id;
    if (m_item.profileLaunches.size() > 1)
        for (qsizetype i = 0; i < m_item.profileLaunches.size(); ++i)
            if (m_item.profileLaunches.at(i).id == id)
                return tr("%1, profile %2").arg(m_item.name).arg(i + 1);
    return m_item.name;
}

QString ProfileLaunchEditor::currentTitle(const ProfileLaunch &launch)
{
    // The directory stands in when no name is known, as after setProfile() with a directory that
    // the list does not contain. With neither, the browser's last used profile is meant.
    if (launch.profileName)
        return *launch.profileName;
    if (launch.profileDir)
        return *launch.profileDir;
    return tr("Last used");
}

QString ProfileLaunchEditor::menuTitle(const BrowserProfile &profile)
{
    // An empty email counts as none, so that the title does not end in a lone dot. The filter
    // searches this same text, so it matches email addresses too.
    if (profile.email && !profile.email->isEmpty())
        return profile.name + QStringLiteral(" · ") + *profile.email;
    return profile.name;
}

void ProfileLaunchEditor::buildProfileLine()
{
    // A rebuild can start from an action of the very menu it replaces ("Refresh list"), so the old
    // line and menu are deleted later and not at once.
    if (m_profileLine) {
        m_layout->removeWidget(m_profileLine);
        m_profileLine->hide();
        m_profileLine->deleteLater();
    }
    if (m_menu)
        m_menu->deleteLater();
    // Stays null when the link is built below instead of the menu; sync() tests for that.
    m_menuButton = nullptr;

    m_profileLine = new QWidget(this);
    auto *row = new QHBoxLayout(m_profileLine);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(8);
    row->addWidget(new TextLabel(tr("Profile"), Theme::system(12), Theme::Role::ink, m_profileLine));
    row->addStretch(1);

    const ProfileLaunch launch = m_launch.get();
    const QList<BrowserProfile> profiles = BrowserProfiles::list(m_item.bundleID);
    // A launch that already names a directory gets the menu even with an empty list, so that "Last
    // used" can still clear the choice.
    if (profiles.isEmpty() && !launch.profileDir) {
        auto *link = new TextLinkButton(tr("/ allow access to profiles"), Theme::system(12), m_profileLine);
        // Linux protects no folder; Ostrel simply did not find the browser's profiles where
        // it looked.
        link->setToolTip(tr("Ostrel could not find %1’s profiles. Choose its data folder once so Ostrel can list them.")
                             .arg(m_item.name));
        link->setAccessibleName(tr("Allow access to profiles of %1").arg(context()));
        connect(link, &QAbstractButton::clicked, this, &ProfileLaunchEditor::grantAccess);
        row->addWidget(link);
    } else {
        m_menuButton = new CapsuleMenuButton(currentTitle(launch), m_profileLine);
        m_menuButton->setAccessibleName(tr("Profile of %1: %2").arg(context(), currentTitle(launch)));
        m_menu = new QMenu(this);
        auto *marks = new QActionGroup(m_menu);
        QAction *lastUsed = m_menu->addAction(tr("Last used"), this, [this] {
            // Two writes, as two edits of the launch.
            ProfileLaunch l = m_launch.get();
            l.profileDir.reset();
            m_launch.set(l);
            // Read again after the first write, so that the second builds on what the binding now
            // holds.
            l = m_launch.get();
            l.profileName.reset();
            m_launch.set(l);
            sync();
        });
        lastUsed->setCheckable(true);
        lastUsed->setActionGroup(marks);
        // A long list gets a filter: the menu shows the first matches only, so that it never
        // runs off screen and 10,000 profiles cost no more than 25.
        constexpr int kShown = 25;
        QLineEdit *filter = nullptr;
        if (profiles.size() > kShown) {
            filter = new QLineEdit(m_menu);
            filter->setPlaceholderText(tr("Filter %n profiles", nullptr, int(profiles.size())));
            filter->setAccessibleName(tr("Filter profiles"));
            filter->setClearButtonEnabled(true);
            auto *field = new QWidgetAction(m_menu);
            field->setDefaultWidget(filter);
            m_menu->addAction(field);
        }
        QAction *end = m_menu->addSeparator();
        // The list is shared because connect() below stores a copy of fill: the first call and
        // later ones must see the same actions, or the old entries would not be deleted.
        auto shown = std::make_shared<QList<QAction *>>();
        const auto fill = [this, profiles, marks, end, shown](const QString &text) {
            // Deleting an action also takes it out of the menu and of the marks group.
            for (QAction *a : std::as_const(*shown))
                delete a;
            shown->clear();
            const std::optional<QString> current = m_launch.get().profileDir;
            // The pointers refer to the lambda's own copy of profiles, so they hold for the length
            // of this call.
            QList<const BrowserProfile *> matches;
            qsizetype more = 0;
            for (const BrowserProfile &profile : profiles) {
                if (!text.isEmpty() && !menuTitle(profile).contains(text, Qt::CaseInsensitive))
                    continue;
                // The profile in use is always there to see, marked.
                const bool isCurrent = current && profile.dir == *current;
                // With 40 profiles, no filter text and the 30th in use, the first 25 fill matches,
                // the 30th is put in front of them and more ends at 14, so 26 entries are shown.
                if (matches.size() < kShown)
                    matches.append(&profile);
                else if (isCurrent)
                    matches.insert(0, &profile);
                else
                    ++more;
            }
            for (const BrowserProfile *profile : std::as_const(matches)) {
                auto *a = new QAction(menuTitle(*profile), m_menu);
                const QString dir = profile->dir;
                connect(a, &QAction::triggered, this, [this, dir] { setProfile(dir); });
                a->setCheckable(true);
                a->setActionGroup(marks);
                a->setData(dir);
                a->setChecked(current && dir == *current);
                // Inserting before the separator keeps the profiles under the filter field and
                // above the fixed commands, however often they are refilled.
                m_menu->insertAction(end, a);
                shown->append(a);
            }
            if (more > 0) {
                auto *note = new QAction(tr("%n more: type to narrow the list", nullptr, int(more)), m_menu);
                note->setEnabled(false);
                m_menu->insertAction(end, note);
                shown->append(note);
            }
        };
        // Fills the menu once for an empty filter; without a filter field this is the only fill.
        fill({});
        if (filter) {
            connect(filter, &QLineEdit::textChanged, this, fill);
            // Typing filters at once, without a click into the field first.
            connect(m_menu, &QMenu::aboutToShow, filter, [filter] {
                // aboutToShow comes before the menu is on screen, so the focus is set from the
                // event queue, after it has been shown.
                QMetaObject::invokeMethod(filter, [filter] { filter->setFocus(); }, Qt::QueuedConnection);
            });
        }
        // The current choice is marked each time the menu opens.
        connect(m_menu, &QMenu::aboutToShow, this, [this, marks, lastUsed] {
            // The action group is exclusive, so checking one entry clears the others. If the
            // directory in use is not among the entries, none is marked.
            const std::optional<QString> current = m_launch.get().profileDir;
            lastUsed->setChecked(!current);
            for (QAction *a : marks->actions())
                if (a != lastUsed && current && a->data().toString() == *current)
                    a->setChecked(true);
        });
        m_menu->addAction(tr("Refresh list"), this, &ProfileLaunchEditor::refreshProfiles);
        m_menu->addAction(tr("Allow access to %1 profiles…").arg(m_item.name), this, &ProfileLaunchEditor::grantAccess);
        m_menuButton->setMenu(m_menu);
        row->addWidget(m_menuButton);
    }
    if (m_canRemove) {
        auto *remove = new SmallIconButton(QStringLiteral("xmark"), tr("Remove this profile and its URLs"), m_profileLine);
        remove->setAccessibleName(tr("Remove the profile of %1 and its URLs").arg(context()));
        connect(remove, &QAbstractButton::clicked, this, [this] {
            if (m_onRemove)
                m_onRemove();
        });
        row->addWidget(remove);
    }
    // Index 0 keeps a rebuilt line above the URLs, which are already in the layout by then.
    m_layout->insertWidget(0, m_profileLine);
}

void ProfileLaunchEditor::buildUrlRows()
{
    // Later, not now: the row whose minus button was clicked is still in its click handler.
    for (QWidget *old : m_urlBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        m_urlLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_urlFields.clear();
    const QStringList urls = m_launch.get().urlList;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        auto *line = new QWidget(m_urlBox);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 6);
        row->setSpacing(6);
        auto *field = new UrlField(line);
        field->edit()->setText(urls.at(i));
        // The "/" before the field is drawn; the field's name says what it holds.
        field->edit()->setAccessibleName(tr("URL %1 for %2").arg(i + 1).arg(context()));
        // textEdited reports typing but not setText(), so the texts that sync() fills in are not
        // written back to the launch. The index i stays right because a change in the number of
        // URLs rebuilds the rows.
        connect(field->edit(), &QLineEdit::textEdited, this, [this, i](const QString &text) { urlBinding(i).set(text); });
        row->addWidget(field, 1);
        auto *remove = new SmallIconButton(QStringLiteral("minus"), tr("Remove URL"), line);
        remove->setAccessibleName(tr("Remove URL %1 for %2").arg(i + 1).arg(context()));
        connect(remove, &QAbstractButton::clicked, this, [this, i] { removeUrl(i); });
        row->addWidget(remove);
        m_urlLayout->addWidget(line);
        m_urlFields.append(field);
    }
}

// Rows are rebuilt just when the number of URLs differs. Otherwise the existing fields are kept,
// and with them the keyboard focus.
void ProfileLaunchEditor::sync()
{
    const ProfileLaunch launch = m_launch.get();
    if (launch.urlList.size() != m_urlFields.size()) {
        buildUrlRows();
    } else {
        for (qsizetype i = 0; i < m_urlFields.size(); ++i) {
            QLineEdit *edit = m_urlFields.at(i)->edit();
            // setText() moves the cursor to the end and clears the undo history, so a field that
            // already shows the right text is left alone.
            if (edit->text() != launch.urlList.at(i))
                edit->setText(launch.urlList.at(i));
        }
    }
    if (m_menuButton && m_menuButton->text() != currentTitle(launch)) {
        m_menuButton->setText(currentTitle(launch));
        m_menuButton->setAccessibleName(tr("Profile of %1: %2").arg(context(), currentTitle(launch)));
        m_menuButton->updateGeometry();
        m_menuButton->update();
    }
}

// Writes the directory and then the name, as two edits of the launch. The name is looked up in the
// current list; without a match, or with no directory, it is cleared, so that a name from the
// previous choice does not stay behind.
void ProfileLaunchEditor::setProfile(const std::optional<QString> &dir)
{
    ProfileLaunch l = m_launch.get();
    l.profileDir = dir;
    m_launch.set(l);

    std::optional<QString> name;
    if (dir) {
        for (const BrowserProfile &p : BrowserProfiles::list(m_item.bundleID)) {
            if (p.dir == *dir) {
                name = p.name;
                break;
            }
        }
    }
    l = m_launch.get();
    l.profileName = name;
    m_launch.set(l);
    sync();
}

void ProfileLaunchEditor::grantAccess()
{
    // Cleared first, so that the request and the rebuilt line below do not work from the old
    // cache.
    BrowserProfiles::clearCache();
    if (gChooser) {
        BrowserProfiles::requestAccess(m_item.bundleID, m_item.name, *gChooser);
    } else {
        // Lives for this one request, with the editor's window as its parent.
        DialogFolderChooser chooser(window());
        BrowserProfiles::requestAccess(m_item.bundleID, m_item.name, chooser);
    }
    ++m_refresh;
    if (m_item.browserFamily())
        buildProfileLine();
}

void ProfileLaunchEditor::refreshProfiles()
{
    BrowserProfiles::clearCache();
    ++m_refresh;
    if (m_item.browserFamily())
        buildProfileLine();
}

// The closures hold copies of the launch binding and the index, not this editor. An index that has
// gone out of range reads as an empty string, and writing to it does nothing.
Binding<QString> ProfileLaunchEditor::urlBinding(qsizetype index) const
{
    const Binding<ProfileLaunch> launch = m_launch;
    return Binding<QString>(
        [launch, index] {
            const QStringList urls = launch.get().urlList;
            return index >= 0 && index < urls.size() ? urls.at(index) : QString();
        },
        [launch, index](const QString &text) {
            // The launch is fetched at each write, so changes made meanwhile to its other URLs or
            // its profile are kept.
            ProfileLaunch l = launch.get();
            if (index < 0 || index >= l.urlList.size())
                return;
            l.urlList[index] = text;
            launch.set(l);
        });
}

void ProfileLaunchEditor::removeUrl(qsizetype index)
{
    ProfileLaunch l = m_launch.get();
    if (index < 0 || index >= l.urlList.size())
        return;
    l.urlList.removeAt(index);
    m_launch.set(l);
    // The count has changed, so sync() rebuilds the rows and their indices: after URL 0 of three
    // is removed, the former 1 and 2 become 0 and 1.
    sync();
}

void ProfileLaunchEditor::addUrl()
{
    ProfileLaunch l = m_launch.get();
    // The empty string is stored in the launch at once, and the larger count makes sync() build a
    // blank row for it.
    l.urlList.append(QString());
    m_launch.set(l);
    sync();
}
