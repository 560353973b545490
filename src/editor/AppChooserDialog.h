#pragma once

#include <QDialog>
#include <QStringList>

class DesktopEntryIndex;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

/// "Add apps": the installed applications by name and icon, with a search field; several can
/// be chosen. "Other…" opens a file dialog for a desktop entry that is not installed.
class AppChooserDialog : public QDialog
{
    Q_OBJECT
public:
    /// Lists the applications of `index` (a fresh index of the desktop's folders when null).
    explicit AppChooserDialog(const DesktopEntryIndex *index = nullptr, QWidget *parent = nullptr);
    ~AppChooserDialog() override;

    /// Runs the dialog; the chosen entries' files, in list order, or nothing when cancelled.
    static QStringList choose(QWidget *parent);

    /// The chosen entries' files, in list order.
    QStringList selectedPaths() const;

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    /// Rows that the search leaves visible.
    int visibleCount() const;

protected:
    /// In the search field, Down goes to the list and Enter adds the selection, or the first
    /// match when nothing is selected.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filter(const QString &text);
    QListWidgetItem *firstVisible() const;
    void chooseFile();

    DesktopEntryIndex *m_ownIndex = nullptr;
    QLineEdit *m_search;
    QListWidget *m_list;
    QStringList m_extraPaths;
};
