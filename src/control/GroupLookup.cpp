/*
 * Turns what a user typed into a position in the list of groups, or into a message to show
 * instead. Names go first through byName, then the id, then the number, and the first step that
 * yields a position or an error ends the search. A group named "2" therefore wins over the second
 * group in the list.
 */
#include "control/GroupLookup.h"

namespace {

GroupLookup::Result byName(const QList<AppGroup> &groups, const QString &query, Qt::CaseSensitivity cs)
{
    QList<qsizetype> hits;
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (groups[i].name.compare(query, cs) == 0)
            hits.append(i);
    if (hits.size() == 1)
        return {hits.first(), {}};
    if (hits.size() > 1) {
        QStringList numbers;
        for (qsizetype i : hits)
            numbers << QString::number(i + 1);
        return {std::nullopt, QStringLiteral("\"%1\" names %2 groups (numbers %3); use a number or an id")
                                  .arg(query).arg(hits.size()).arg(numbers.join(QLatin1String(", ")))};
    }
    // No position and no error means "no match here", which tells find to go on to its next step.
    return {};
}

} // namespace

GroupLookup::Result GroupLookup::find(const QList<AppGroup> &groups, const QString &query)
{
    if (query.isEmpty())
        return {std::nullopt, QStringLiteral("no group given")};
    // With groups "Work" and "work", the query "work" is settled by the exact pass, while "WORK"
    // matches both in the second pass and is refused as ambiguous.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        Result r = byName(groups, query, cs);
        if (r.index || !r.error.isEmpty())
            return r;
    }
    const QUuid id = QUuid::fromString(query);
    if (!id.isNull())
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (groups[i].id == id)
                return {i, {}};
    bool isNumber = false;
    const qlonglong n = query.toLongLong(&isNumber);
    // With three groups, "3" gives index 2, while "0" and "4" get the message about how many there
    // are.
    if (isNumber && n >= 1 && n <= groups.size())
        return {qsizetype(n - 1), {}};
    if (isNumber)
        return {std::nullopt, QStringLiteral("there is no group %1; there are %2").arg(query).arg(groups.size())};
    return {std::nullopt, QStringLiteral("no group is named \"%1\"").arg(query)};
}

QString GroupLookup::accelerator(const Hotkey &hotkey)
{
    return hotkey.spelledOut();
}
