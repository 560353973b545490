// Placeholder so that the program links until the desktop-entry index lands on its own
// branch; that branch's file replaces this one whole.
#include "platform/DesktopEntryIndex.h"

struct DesktopEntryIndex::Private
{
};

DesktopEntryIndex::DesktopEntryIndex(QStringList, QObject *parent)
    : QObject(parent), d(new Private)
{
}

DesktopEntryIndex::~DesktopEntryIndex()
{
    delete d;
}

std::optional<DesktopApp> DesktopEntryIndex::byId(const QString &) const { return std::nullopt; }
QList<DesktopApp> DesktopEntryIndex::applications() const { return {}; }
std::optional<QString> DesktopEntryIndex::idForWMClass(const QString &, const QString &) const { return std::nullopt; }
std::optional<QString> DesktopEntryIndex::idForExecutable(const QString &) const { return std::nullopt; }
