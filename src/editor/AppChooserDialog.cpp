/*
 * Builds a searchable list of installed apps and returns the paths of the desktop entries the user
 * picks. The constructor fills the list once from a desktop entry index; after that the search
 * text only hides and shows rows, so nothing is read again while typing. Keys typed in the search
 * field are intercepted so that the list can be reached and accepted from there. Files picked
 * through the file dialog bypass the list and are joined to its selection when the paths are
 * collected, after the dialog is accepted.
 */
#include "editor/AppChooserDialog.h"

#include "platform/linux/DesktopEntryIndex.h"
#include "style/AppIcons.h"
#include "style/Symbols.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHash>
#include <QKeyEvent>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

// The panel's lookup, so that a row shows the icon the panel will show for the app.
QIcon iconFor(const QString &icon)
{
    QIcon found = AppIcons::themed(icon);
    // Two fallbacks: the theme's generic program icon, then the built-in symbol when the theme
    // lacks that too.
    if (found.isNull())
        found = AppIcons::themed(QStringLiteral("application-x-executable"));
    return found.isNull() ? Symbols::icon(QStringLiteral("app.dashed")) : found;
}
QString displayName(const DesktopApp &app)
{
    // An entry without a name is listed, counted and searched by its ID.
    return app.name.isEmpty() ? app.id : app.name;
}
} // namespace

AppChooserDialog::AppChooserDialog(const DesktopEntryIndex *index, QWidget *parent)
    : QDialog(parent), m_search(new QLineEdit(this)), m_list(new QListWidget(this))
{
    setWindowTitle(tr("Add apps"));
    resize(420, 520);
    // Without a caller's index the dialog makes its own, as its child, so it is destroyed with the
    // dialog.
    if (!index) {
        m_ownIndex = new DesktopEntryIndex({}, this);
        index = m_ownIndex;
    }

    auto *layout = new QVBoxLayout(this);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setAccessibleName(tr("Search installed apps")); // a placeholder is gone once typed over
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(tr("Installed apps"));
    m_list->setIconSize(QSize(24, 24));
    m_list->setTextElideMode(Qt::ElideMiddle);
    const QList<DesktopApp> apps = index->applications();
    QHash<QString, int> named;
    // Counting needs its own pass: the first of two equal names must already know of the second.
    // "Files" and "files" fold to one key with count 2, so both rows get their ID.
    for (const DesktopApp &app : apps)
        ++named[displayName(app).toCaseFolded()];
    for (const DesktopApp &app : apps) {
        // Two "Calculator"s are told apart by their desktop IDs, on a second line.
        const QString name = displayName(app);
        const bool shared = named.value(name.toCaseFolded()) > 1;
        // Passing the list as parent appends the row, so rows keep the order of the index.
        auto *item = new QListWidgetItem(iconFor(app.icon), shared ? name + u'\n' + app.id : name, m_list);
        item->setData(kPathRole, app.path);
        item->setData(kIdRole, app.id);
        item->setData(Qt::AccessibleTextRole, shared ? tr("%1, %2").arg(name, app.id) : name);
        item->setToolTip(name + u'\n' + app.path);
    }
    layout->addWidget(m_list, 1);

    auto *buttons = new QDialogButtonBox(this);
    // ActionRole keeps this button from accepting or rejecting the dialog; its own click handler
    // decides.
    QPushButton *other = buttons->addButton(tr("Other…"), QDialogButtonBox::ActionRole);
    QPushButton *add = buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // The style's stock icons (a red cross on Cancel) belong to no other control of Ostrel's.
    for (QAbstractButton *button : buttons->buttons())
        button->setIcon(QIcon());
    add->setDefault(true);
    add->setEnabled(false);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &AppChooserDialog::filter);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this, add] { add->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(other, &QPushButton::clicked, this, &AppChooserDialog::chooseFile);
    setFocusProxy(m_search);
    m_search->installEventFilter(this);
}

QListWidgetItem *AppChooserDialog::firstVisible() const
{
    // Goes in row order; null when the filter has hidden every row.
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            return m_list->item(i);
    return nullptr;
}

bool AppChooserDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QListWidgetItem *first = firstVisible();
        // Moves from the field into the list. An existing selection is kept; otherwise the first
        // visible row becomes current and selected, so the arrow keys carry on from there.
        if (key == Qt::Key_Down && first) {
            m_list->setFocus(Qt::TabFocusReason);
            if (m_list->selectedItems().isEmpty()) {
                m_list->setCurrentItem(first);
                first->setSelected(true);
            }
            return true;
        }
        // Enter takes the selection, or the first match when nothing is selected: typing a few
        // letters and Enter is enough. With no match the key passes on unhandled.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && first) {
            if (m_list->selectedItems().isEmpty())
                first->setSelected(true);
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

AppChooserDialog::~AppChooserDialog() = default;

void AppChooserDialog::filter(const QString &text)
{
    const QString needle = text.trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        // The ID is compared separately because a row with a unique name does not show it.
        const bool match = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive)
                           || item->data(kIdRole).toString().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!match);
        // A row that leaves view loses its selection, so no unseen app is added, and Add is
        // disabled once none is left. Clearing the search does not select it again.
        if (!match)
            item->setSelected(false);
    }
}

int AppChooserDialog::visibleCount() const
{
    int n = 0;
    for (int i = 0; i < m_list->count(); ++i)
        n += m_list->item(i)->isHidden() ? 0 : 1;
    return n;
}

QStringList AppChooserDialog::selectedPaths() const
{
    QStringList paths;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected() && !m_list->item(i)->isHidden())
            paths.append(m_list->item(i)->data(kPathRole).toString());
    return paths + m_extraPaths;
}

void AppChooserDialog::chooseFile()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add apps"), QStringLiteral("/usr/share/applications"),
                                                            tr("Applications (*.desktop)"));
    if (files.isEmpty())
        return;
    // The files alone: what was selected in the list before is not meant as well.
    m_list->clearSelection();
    // Must be set before accept(), since the caller reads the paths as soon as the dialog closes.
    // Cancelling the file dialog returns earlier and leaves the list's selection as it was.
    m_extraPaths = files;
    accept();
}

QStringList AppChooserDialog::choose(QWidget *parent)
{
    AppChooserDialog dialog(nullptr, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedPaths();
}
