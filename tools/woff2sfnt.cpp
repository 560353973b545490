// woff2sfnt IN.woff OUT.ttf — turns a WOFF 1.0 font back into the plain sfnt (TrueType or
// CFF) file it was made from. The build runs it, so that the serif face can be shipped as
// the WOFF its npm package carries while Qt registers an ordinary font file.
//
// Each table is inflated (zlib) when it is stored compressed, the table directory is
// rebuilt with 4-byte aligned offsets and fresh checksums, and head.checkSumAdjustment is
// recomputed for the new layout. Metadata and private blocks are dropped: sfnt has no
// place for them.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

struct Table
{
    quint32 tag = 0;
    QByteArray data;
};

quint32 be32(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint16 be16(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

quint32 checksum(const QByteArray &data)
{
    QByteArray padded = data;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += be32(padded, i);
    return sum;
}

int fail(const char *what)
{
    std::fprintf(stderr, "woff2sfnt: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: woff2sfnt IN.woff OUT.ttf");
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return fail("cannot read the input");
    const QByteArray woff = in.readAll();

    constexpr qsizetype kHeader = 44, kEntry = 20;
    if (woff.size() < kHeader || be32(woff, 0) != 0x774F4646) // "wOFF"
        return fail("not a WOFF 1.0 file");
    const quint32 flavor = be32(woff, 4);
    const quint16 numTables = be16(woff, 12);
    if (numTables == 0 || woff.size() < kHeader + numTables * kEntry)
        return fail("truncated table directory");

    QList<Table> tables;
    for (quint16 i = 0; i < numTables; ++i) {
        const qsizetype e = kHeader + i * kEntry;
        const quint32 tag = be32(woff, e), offset = be32(woff, e + 4), compLength = be32(woff, e + 8),
                      origLength = be32(woff, e + 12);
        if (qsizetype(offset) + compLength > woff.size() || compLength > origLength)
            return fail("table outside the file or larger compressed than plain");
        QByteArray data = woff.mid(offset, compLength);
        if (compLength < origLength) {
            // qUncompress wants the expected size in front of the zlib stream.
            QByteArray framed;
            put32(framed, origLength);
            data = qUncompress(framed + data);
            if (data.size() != qsizetype(origLength))
                return fail("a table does not inflate to its stated length");
        }
        tables.append({tag, data});
    }
    std::sort(tables.begin(), tables.end(), [](const Table &a, const Table &b) { return a.tag < b.tag; });

    quint16 entrySelector = 0;
    while ((2u << entrySelector) <= numTables)
        ++entrySelector;
    const quint16 searchRange = quint16((1u << entrySelector) * 16);

    QByteArray out;
    put32(out, flavor);
    put16(out, numTables);
    put16(out, searchRange);
    put16(out, entrySelector);
    put16(out, quint16(numTables * 16 - searchRange));

    constexpr quint32 kHead = 0x68656164; // "head"
    qsizetype headOffset = -1;
    quint32 offset = 12 + numTables * 16;
    QByteArray body;
    for (Table &t : tables) {
        if (t.tag == kHead) {
            if (t.data.size() < 12)
                return fail("head table too short");
            t.data.replace(8, 4, QByteArray(4, '\0')); // the adjustment is summed as zero
            headOffset = offset;
        }
        put32(out, t.tag);
        put32(out, checksum(t.data));
        put32(out, offset);
        put32(out, quint32(t.data.size()));
        body += t.data;
        while (body.size() % 4)
            body.append('\0');
        offset = quint32(12 + numTables * 16 + body.size());
    }
    out += body;
    if (headOffset >= 0) {
        QByteArray adjustment;
        put32(adjustment, 0xB1B0AFBAu - checksum(out));
        out.replace(headOffset + 8, 4, adjustment);
    }

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        return fail("cannot write the output");
    return 0;
}
