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
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unknownLanguageStaysEnglish()
    {
        QVERIFY(!Translations::install(QLocale(QLocale::Esperanto)));
        QCOMPARE(QCoreApplication::translate("EditorView", "Groups"), u"Groups"_s);
    }

    void editorInGerman()
    {
        QVERIFY(Translations::install(QLocale(QLocale::German, QLocale::Germany)));
        FakeGlobalKeyService keys;
        HotkeyManager::shared().setService(&keys);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(u"Tavrin"_s));
        markShortcutMigrationsDone();
        GroupStore store(dir.filePath(u"Tavrin/groups.json"_s), &HotkeyManager::shared());
        FakeWorkspace workspace;
        RunningApps running(&workspace);
        FakeLoginItem login;
        EditorView view(&store, &running, &login);
        QStringList texts;
        for (const TextLabel *label : view.findChildren<TextLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(u"Gruppen"_s), qPrintable(texts.join(u" | "_s)));
        QVERIFY2(texts.contains(u"Lege deine erste Gruppe an"_s), qPrintable(texts.join(u" | "_s)));
        // What screen readers say is German too.
        QStringList names;
        for (const QWidget *w : view.findChildren<QWidget *>())
            names << w->accessibleName();
        QVERIFY2(names.contains(u"Deine erste Gruppe anlegen"_s), qPrintable(names.join(u" | "_s)));
        QCOMPARE(GroupDetailView::numberLine(1, 3), u"Gruppe 01 / 03"_s);
        // Shortcuts as German desktops spell them.
        QCOMPARE((Hotkey{18, Hotkey::Control | Hotkey::Shift | Hotkey::Option, u"1"_s}.display(false)), u"Strg+Alt+Umschalt+1"_s);
        // A failed launch's line on the card, with the launcher's reason.
        QCOMPARE(ExpandedGroupCard::failureText({u"ghost"_s, u"Ghost"_s, AppLauncher::tr("the program %1 is not installed").arg(u"ghost"_s)}),
                 u"Ghost konnte nicht starten: das Programm ghost ist nicht installiert"_s);

        // Qt's own buttons come from Qt's catalogue.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Abbrechen"_s);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
