#pragma once

#include "model/AppGroup.h"

#include <QList>
#include <QUuid>

/// Joins two sets of changes made to one list of groups: Ostrel's own, not yet saved, and
/// those another program wrote to the groups file meanwhile. Groups are matched by id.
namespace GroupMerge {

/// What `base` becomes with both sides' changes. A group that `theirs` added, removed or
/// changed is taken as `theirs` has it, whatever `ours` did to it; every other group as
/// `ours` has it. The order is `theirs`' where it moved groups of `base`, else `ours`'; the
/// other side's new groups keep their place after the group they followed.
QList<AppGroup> merge(const QList<AppGroup> &base, const QList<AppGroup> &ours, const QList<AppGroup> &theirs);

/// The groups that both sides changed where the merge drops `ours`' change: as `theirs` has
/// them, or as `base` had them where `theirs` removed them.
QList<AppGroup> overruled(const QList<AppGroup> &base, const QList<AppGroup> &ours, const QList<AppGroup> &theirs);

} // namespace GroupMerge
