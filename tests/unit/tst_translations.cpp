// Ostrel in German: its own texts and Qt's stock buttons, from the translations built in and
// Qt's catalogue; a language without a translation stays English.
#include "FakeLoginItem.h"
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "app/Translations.h"
#include "control/LaunchReports.h"
#include "control/RunningApps.h"
#include "editor/EditorView.h"
#include "editor/GroupDetailView.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "panel/ExpandedGroupCard.h"
#include "platform/linux/AppLauncher.h"
#include "style/TextLabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

// The order of the slots matters: Qt Test runs them as declared, and a translation installed by
// one stays in the application for the next. English is therefore checked before German is
// installed. The last test does not depend on this, since it reads the translation sources and not
// what is installed.
class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sends the standard locations to test folders, so that the tests neither read nor change the
    // user's own settings. Qt Test calls this once, before the first test.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unknownLanguageStaysEnglish()
    {
        // Esperanto has no translation, so install must report false, and the lookup below must
        // fall back to the source text.
        QVERIFY(!Translations::install(QLocale(QLocale::Esperanto)));
        QCOMPARE(QCoreApplication::translate("EditorView", "Groups"), u"Groups"_s);
    }

    void editorInGerman()
    {
        // Has to come before the view is made: a text is looked up when its widget sets it.
        QVERIFY(Translations::install(QLocale(QLocale::German, QLocale::Germany)));
        FakeGlobalKeyService keys;
        HotkeyManager::shared().setService(&keys);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(u"Tavrin"_s));
        markShortcutMigrationsDone();
        // The temporary folder holds no groups file, so the store starts without groups and the
        // editor shows the texts for a first group.
        GroupStore store(dir.filePath(u"Tavrin/groups.json"_s), &HotkeyManager::shared());
        FakeWorkspace workspace;
        RunningApps running(&workspace);
        FakeLoginItem login;
        // Declared last, so it is destroyed first, before the store and the other objects it was
        // given pointers to.
        EditorView view(&store, &running, &login);
        QStringList texts;
        for (const TextLabel *label : view.findChildren<TextLabel *>())
            texts << label->text();
        // On failure the message lists all the texts found, which shows whether one is
        // untranslated or just worded differently.
        QVERIFY2(texts.contains(u"Gruppen"_s), qPrintable(texts.join(u" | "_s)));
        QVERIFY2(texts.contains(u"Lege deine erste Gruppe an"_s), qPrintable(texts.join(u" | "_s)));
        // What screen readers say is German too.
        QStringList names;
        for (const QWidget *w : view.findChildren<QWidget *>())
            names << w->accessibleName();
        QVERIFY2(names.contains(u"Deine erste Gruppe anlegen"_s), qPrintable(names.join(u" | "_s)));
        // Both numbers are filled up to two digits, 1 of 3 as "01 / 03".
        QCOMPARE(GroupDetailView::numberLine(1, 3), u"Gruppe 01 / 03"_s);
        // Shortcuts as German desktops spell them.
        QCOMPARE((Hotkey{18, Hotkey::Control | Hotkey::Shift | Hotkey::Option, u"1"_s}.display(false)), u"Strg+Alt+Umschalt+1"_s);
        // A failed launch's line on the card, with the launcher's reason.
        QCOMPARE(ExpandedGroupCard::failureText({u"ghost"_s, u"Ghost"_s, AppLauncher::tr("the program %1 is not installed").arg(u"ghost"_s)}),
                 u"Ghost konnte nicht starten: das Programm ghost ist nicht installiert"_s);

        // Qt's own buttons come from Qt's catalogue.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        // Qt may put an & into the text to mark the shortcut letter, so it is taken out before
        // comparing.
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Abbrechen"_s);

        // Tooltips that name a shortcut.
        AppGroup g;
        g.hideHotkey = Hotkey{18, Hotkey::Command | Hotkey::Option, u"1"_s};
        g.quitHotkey = Hotkey{18, Hotkey::Command | Hotkey::Control, u"1"_s};
        // The shortcut's own spelling comes from display() on both sides, so this checks the
        // German sentence around it.
        QCOMPARE(ExpandedGroupCard::hideToolTip(g), u"Alle ausblenden (%1 blendet aus / ein)"_s.arg(g.hideHotkey->display()));
        QCOMPARE(ExpandedGroupCard::quitToolTip(g), u"Alle beenden (%1)"_s.arg(g.quitHotkey->display()));
    }

    // Every text of every language is translated: lupdate marks a text it found new as
    // unfinished, and an unfinished text would show in English.
    void everyTextIsTranslated()
    {
        const QDir translations(qEnvironmentVariable("OSTREL_FIXTURES") + u"/../../translations"_s);
        const QStringList files = translations.entryList({u"ostrel_*.ts"_s}, QDir::Files);
        // Without this, a wrong path would give no files and the test would pass without reading
        // anything.
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            QFile file(translations.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QString source;
            QStringList missing;
            int messages = 0;
            // In a .ts file the source stands before its translation within each message, so
            // source holds the matching text when a translation turns out to be missing.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == u"source") {
                    source = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    ++messages;
                    // Read before the element's text, because readElementText moves the reader on
                    // and the attributes go with it.
                    const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                    // Plural texts keep their forms in child elements, which readElementText would
                    // otherwise treat as an error.
                    if (unfinished || xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty())
                        missing << source;
                }
            }
            // The loop also ends at a syntax error, so a damaged file would look complete up to
            // that point.
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            // Guards against a file that parses well but holds few or no messages, where nothing
            // could be missing.
            QVERIFY(messages > 100);
            QVERIFY2(missing.isEmpty(), qPrintable(name + u": "_s + missing.join(u" | "_s)));
        }
    }
};

// The tests create widgets, which need a QApplication.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
