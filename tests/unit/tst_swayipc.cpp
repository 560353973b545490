/*
 * Checks the functions that deal with Sway's IPC: cutting a byte stream into messages, reading
 * windows and outputs from a tree, quoting workspace names, judging replies to commands, and
 * pairing toplevels with the views of the tree. No running Sway is needed, since the bytes are
 * built in place and the tree is a JSON file in the folder that OSTREL_FIXTURES names. The caller
 * of takeMessages keeps the buffer between calls; whole messages leave it and are appended to the
 * list, and the rest waits for the next piece.
 */
#include "platform/wlr/SwayIpc.h"

#include <QFile>
#include <QJsonDocument>
#include <QPoint>
#include <QTest>

using SwayIpc::Message;
using SwayIpc::ToplevelFacts;
using SwayIpc::View;

class TestSwayIpc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sway's answers come in pieces of any size: every split of two messages gives both, once.
    void framingInPieces()
    {
        const QByteArray tree = R"({"id":1,"type":"root"})";
        const QByteArray stream = SwayIpc::encode(SwayIpc::GetTree, tree) + SwayIpc::encode(SwayIpc::kEventBit | 3, "{}");
        // Both ends are included: at 0 the first piece is empty and at the full size the second
        // one is, so an empty buffer must count as success too.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            QByteArray buffer;
            QList<Message> got;
            for (const QByteArray &piece : {stream.left(cut), stream.mid(cut)}) {
                // What the first call left in the buffer is completed here. Clearing it in between
                // would lose the start of a message.
                buffer += piece;
                // The message names the cut, since a failure would otherwise not tell which split
                // broke.
                QVERIFY2(SwayIpc::takeMessages(buffer, &got), qPrintable(QString::number(cut)));
            }
            // The list spans both calls, so a message delivered twice would show as a third entry.
            QCOMPARE(got.size(), 2);
            QCOMPARE(got[0].type, quint32(SwayIpc::GetTree));
            QCOMPARE(got[0].payload, tree);
            QCOMPARE(got[1].type, SwayIpc::kEventBit | 3);
            QCOMPARE(got[1].payload, QByteArray("{}"));
            QVERIFY(buffer.isEmpty());
        }
    }

    void framingRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not i3-ipc") << QByteArray("HTTP/1.1 200 OK\r\n\r\n");
        // Shorter than a header, yet refused at once: no further bytes can turn it into "i3-ipc".
        QTest::newRow("a partial header that is not the magic") << QByteArray("i3-x");
        QByteArray huge = SwayIpc::encode(0, "x");
        const quint32 length = 0x7fffffff;
        // The length follows the six bytes of the magic, in the machine's own byte order, hence
        // the plain copy of the number. Only one byte of payload is there, so the refusal has to
        // come from the header, not after waiting for the rest.
        huge.replace(6, 4, reinterpret_cast<const char *>(&length), 4);
        QTest::newRow("a length past 64 MiB") << huge;
        // The first message is whole, but it is not handed out either: a call that fails delivers
        // nothing.
        QTest::newRow("good, then garbage") << SwayIpc::encode(0, "[]") + QByteArray("garbage-garbage");
    }
    void framingRefused()
    {
        QFETCH(QByteArray, bytes);
        QByteArray buffer = bytes;
        QList<Message> got;
        QVERIFY(!SwayIpc::takeMessages(buffer, &got));
        // The buffer must be left as it was, with no part of it consumed.
        QCOMPARE(buffer, bytes);
        QVERIFY(got.isEmpty());
    }

    // A tree as Sway 1.7 gives it: a native window in the scratchpad, an XWayland one tiled.
    void viewsOfTree()
    {
        QFile file(qEnvironmentVariable("OSTREL_FIXTURES") + QLatin1String("/sway/tree.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<View> views = SwayIpc::views(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(views.size(), 2);
        QCOMPARE(views[0].conId, 5);
        QCOMPARE(views[0].appId, QStringLiteral("XTerm")); // the X11 class, as foreign-toplevel names it
        QCOMPARE(views[0].title, QStringLiteral("an xterm"));
        QVERIFY(views[0].pid > 0);
        QVERIFY(!views[0].scratchpad);
        QVERIFY(views[0].focused);
        QVERIFY(!views[0].floating);
        // The position of the content: 25 below the window's top at 23, the height its title bar
        // takes.
        QCOMPARE(QPoint(views[0].x, views[0].y), QPoint(0, 48)); // under swaybar
        QCOMPARE(views[1].conId, 6);
        QCOMPARE(views[1].appId, QStringLiteral("ostrel-native"));
        QVERIFY(views[1].scratchpad);
        QVERIFY(!views[1].visible);
        QVERIFY(views[1].floating);
        QVERIFY(views[1].pid > 0 && views[1].pid != views[0].pid);

        // Where each is: the tiled one on its output and workspace, below the bar; the
        // hidden one nowhere.
        QCOMPARE(views[0].output, QStringLiteral("HEADLESS-1"));
        QCOMPARE(views[0].workspace, QStringLiteral("1"));
        // 23 + 977 = 1000, so the area reaches from below the bar to the bottom of an output 1000
        // high.
        QCOMPARE(views[0].workArea, QRect(0, 23, 1600, 977));
        QCOMPARE(views[0].rect, QRect(0, 23, 1600, 977)); // with its title bar
        QVERIFY(!views[0].fullscreen);
        // The hidden window keeps its app id and pid but has no place, so callers must expect
        // empty names here.
        QVERIFY(views[1].output.isEmpty() && views[1].workspace.isEmpty());
        // The first readAll left the file at its end; without going back the second would read
        // nothing and the tree would be empty.
        file.seek(0);
        QCOMPARE(SwayIpc::outputs(QJsonDocument::fromJson(file.readAll()).object()),
                 (QList<SwayIpc::Output>{{QStringLiteral("HEADLESS-1"), QRect(0, 23, 1600, 977)}}));
    }

    void workspaceNamesInCommands_data()
    {
        QTest::addColumn<QString>("name");
        // An accepted name comes back within quotes, so an empty text here stands for a refusal.
        QTest::addColumn<QString>("quoted");
        QTest::newRow("a number") << "2" << "\"2\"";
        QTest::newRow("with a blank and a colon") << "3: web" << "\"3: web\"";
        // Names with such characters are refused as a whole rather than escaped or shortened.
        QTest::newRow("another command after it") << "1; exec rm -rf ~" << "";
        QTest::newRow("out of its quotes") << "1\" exec x" << "";
        // The backslash would take the closing quote with it.
        QTest::newRow("an escape") << "1\\" << "";
        QTest::newRow("more actions") << "1, kill" << "";
        QTest::newRow("criteria") << "[class=x]" << "";
        QTest::newRow("a new line") << "1\nexec x" << "";
        QTest::newRow("the scratchpad") << "__i3_scratch" << "";
        QTest::newRow("none") << "" << "";
    }

    void workspaceNamesInCommands()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        // Turns a refusal, an empty optional, into the empty text of the table.
        QCOMPARE(SwayIpc::quotedWorkspace(name).value_or(QString()), quoted);
    }

    void commandReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("all done") << QByteArray(R"([{"success":true},{"success":true}])") << true << "";
        // Sway answers with one result per command. A single refusal fails the whole reply, and
        // its error text is the one reported.
        QTest::newRow("second refused") << QByteArray(R"([{"success":true},{"success":false,"parse_error":false,"error":"No matching node."}])")
                                        << false << "No matching node.";
        // An object instead of the list of results; this error text is the function's own, since
        // the reply has none.
        QTest::newRow("not an answer") << QByteArray("{}") << false << "not an answer to a command";
    }
    void commandReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QString got;
        QCOMPARE(SwayIpc::commandSucceeded(reply, &got), ok);
        QCOMPARE(got, error);
    }

    // toplevels "id:appId:title", views "conId:appId:title"; expected "toplevel=con".
    void match_data()
    {
        QTest::addColumn<QStringList>("toplevels");
        QTest::addColumn<QStringList>("views");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one each") << QStringList{"1:a:A"} << QStringList{"7:a:A"} << QStringList{"1=7"};
        // The titles are all the same, so only the app id can tell the windows apart.
        QTest::newRow("app ids never mix") << QStringList{"1:a:T", "2:b:T"} << QStringList{"7:b:T", "8:a:T"}
                                           << QStringList{"1=8", "2=7"};
        QTest::newRow("unique titles pair across order")
            << QStringList{"1:a:Inbox", "2:a:Compose"} << QStringList{"7:a:Compose", "8:a:Inbox"} << QStringList{"1=8", "2=7"};
        QTest::newRow("same titles pair in creation order")
            << QStringList{"1:a:Term", "2:a:Term"} << QStringList{"7:a:Term", "9:a:Term"} << QStringList{"1=7", "2=9"};
        // "Doc" pairs by title first, 2 with 8. What is left on each side, "old" and "new", then
        // pairs by order, 1 with 7.
        QTest::newRow("a title changed in between: the rest by order")
            << QStringList{"1:a:old", "2:a:Doc"} << QStringList{"7:a:new", "8:a:Doc"} << QStringList{"1=7", "2=8"};
        // The title match goes first here too: by order alone, 1 would have taken the only view
        // and left 2 without one.
        QTest::newRow("a window Sway has not shown yet stays unpaired")
            << QStringList{"1:a:x", "2:a:y"} << QStringList{"7:a:y"} << QStringList{"2=7"};
        QTest::newRow("no view of that app") << QStringList{"1:a:x"} << QStringList{"7:b:x"} << QStringList{};
    }
    void match()
    {
        QFETCH(QStringList, toplevels);
        QFETCH(QStringList, views);
        QFETCH(QStringList, expected);
        QList<ToplevelFacts> ts;
        for (const QString &t : toplevels) {
            // The colon separates the parts, so a title in these rows cannot contain one.
            const QStringList f = t.split(u':');
            ts.append({f[0].toUInt(), f[1], f[2]});
        }
        QList<View> vs;
        for (const QString &v : views) {
            const QStringList f = v.split(u':');
            View view;
            view.conId = f[0].toLongLong();
            view.appId = f[1];
            view.title = f[2];
            vs.append(view);
        }
        // Maps a toplevel's id to an index into the views, not to a conId, so the result holds
        // only for the list it was made from.
        const QHash<quint32, int> got = SwayIpc::match(ts, vs);
        QStringList pairs;
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            pairs << QStringLiteral("%1=%2").arg(it.key()).arg(vs[it.value()].conId);
        // A QHash has no fixed order. The sort is by text, which is why the rows list their pairs
        // that way and keep to single digits.
        pairs.sort();
        QCOMPARE(pairs, expected);
    }
};

// The functions under test work on bytes and JSON, so no GUI application is set up.
QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_swayipc.moc"
