#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

/// The system symbol names Ostrel's views use ("plus", "xmark", "eye.slash", …), drawn from
/// the shipped Lucide SVGs and tinted at paint time.
namespace Symbols {

/// Registers the compiled-in symbol and picture resources; safe to call again.
void ensureResources();

/// The resource path of a symbol name, empty when the name is not mapped.
QString resourceFor(const QString &name);

/// The side of the square a symbol takes when set in a font of `pointSize`.
qreal boxFor(qreal pointSize);

/// `name` in `color`, `side` device-independent pixels square at `dpr`; a null pixmap for an
/// unmapped name. Rendered once per combination and kept.
QPixmap pixmap(const QString &name, const QColor &color, int side, qreal dpr, QFont::Weight weight = QFont::Medium);

/// Draws `name` centred in `rect` as a symbol of a `pointSize` font of `weight`.
void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color, qreal pointSize,
           QFont::Weight weight = QFont::Medium);

/// Forgets the rendered symbols; they are rendered again when next painted.
void clearCache();

/// An icon of the symbol that takes the ink colour of whatever widget it is drawn in.
QIcon icon(const QString &name);

} // namespace Symbols
