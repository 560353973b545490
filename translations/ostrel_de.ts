<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppChooserDialog</name>
    <message>
        <source>Add apps</source>
        <translation>Apps hinzufügen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Other…</source>
        <translation>Andere …</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Applications (*.desktop)</source>
        <translation>Anwendungen (*.desktop)</translation>
    </message>
    <message>
        <source>Search installed apps</source>
        <translation>Installierte Apps suchen</translation>
    </message>
    <message>
        <source>Installed apps</source>
        <translation>Installierte Apps</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>AppIconButton</name>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open %1 (%2)</source>
        <translation>%1 öffnen (%2)</translation>
    </message>
</context>
<context>
    <name>AppLauncher</name>
    <message>
        <source>its Exec line is invalid (%1)</source>
        <translation>ihre Exec-Zeile ist ungültig (%1)</translation>
    </message>
    <message>
        <source>it needs a terminal and none is installed</source>
        <translation>sie braucht ein Terminal, und keines ist installiert</translation>
    </message>
    <message>
        <source>the program %1 is not installed</source>
        <translation>das Programm %1 ist nicht installiert</translation>
    </message>
    <message>
        <source>the application entry cannot be read</source>
        <translation>der Anwendungseintrag ist nicht lesbar</translation>
    </message>
</context>
<context>
    <name>AppRow</name>
    <message>
        <source>Remove from group</source>
        <translation>Aus der Gruppe entfernen</translation>
    </message>
    <message>
        <source>Remove %1 from group</source>
        <translation>%1 aus der Gruppe entfernen</translation>
    </message>
    <message>
        <source>Add another profile</source>
        <translation>Weiteres Profil hinzufügen</translation>
    </message>
    <message>
        <source>Open other URLs in a different %1 profile</source>
        <translation>Andere URLs in einem anderen %1-Profil öffnen</translation>
    </message>
    <message>
        <source>Open URLs only when %1 isn’t running yet</source>
        <translation>URLs nur öffnen, wenn %1 noch nicht läuft</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
</context>
<context>
    <name>BrowserProfiles</name>
    <message>
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message>
        <source>Click Allow to let Ostrel read your %1 profile names (the “%2” folder).</source>
        <translation>Klicke auf „Erlauben“, damit Ostrel die Namen deiner %1-Profile lesen kann (der Ordner „%2“).</translation>
    </message>
</context>
<context>
    <name>CollapsedGroupRow</name>
    <message>
        <source>Remember where these windows are</source>
        <translation>Merken, wo diese Fenster sind</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>add apps</source>
        <translation>Apps hinzufügen</translation>
    </message>
    <message>
        <source>Add apps to %1</source>
        <translation>Apps zu %1 hinzufügen</translation>
    </message>
    <message>
        <source>Open all</source>
        <translation>Alle öffnen</translation>
    </message>
    <message>
        <source>Open all apps of %1</source>
        <translation>Alle Apps von %1 öffnen</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Details zeigen</translation>
    </message>
    <message>
        <source>%1, %2 of %3 apps running</source>
        <translation>%1, %2 von %3 Apps laufen</translation>
    </message>
    <message>
        <source>, opens with %1</source>
        <translation>, öffnet mit %1</translation>
    </message>
    <message>
        <source>Hide all</source>
        <translation>Alle ausblenden</translation>
    </message>
    <message>
        <source>Quit all</source>
        <translation>Alle beenden</translation>
    </message>
    <message>
        <source>Edit group</source>
        <translation>Gruppe bearbeiten</translation>
    </message>
</context>
<context>
    <name>DropHint</name>
    <message>
        <source>Drop apps here, or use / add apps.</source>
        <translation>Apps hier ablegen oder / Apps hinzufügen verwenden.</translation>
    </message>
</context>
<context>
    <name>EditorView</name>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>No groups yet</source>
        <translation>Noch keine Gruppen</translation>
    </message>
    <message>
        <source>New group</source>
        <translation>Neue Gruppe</translation>
    </message>
    <message>
        <source>Delete group</source>
        <translation>Gruppe löschen</translation>
    </message>
    <message>
        <source>Start your first group</source>
        <translation>Lege deine erste Gruppe an</translation>
    </message>
    <message>
        <source>Collect apps you use together, then open them with one shortcut.</source>
        <translation>Sammle Apps, die du zusammen nutzt, und öffne sie mit einem Kürzel.</translation>
    </message>
    <message>
        <source>Create your first group</source>
        <translation>Deine erste Gruppe anlegen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Untitled group</source>
        <translation>Unbenannte Gruppe</translation>
    </message>
    <message>
        <source>“%1” deleted</source>
        <translation>„%1“ gelöscht</translation>
    </message>
    <message>
        <source>Undo deleting %1</source>
        <translation>Löschen von %1 rückgängig machen</translation>
    </message>
    <message>
        <source>got it</source>
        <translation>verstanden</translation>
    </message>
</context>
<context>
    <name>ExpandedGroupCard</name>
    <message>
        <source>Remember where these windows are</source>
        <translation>Merken, wo diese Fenster sind</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>%1 could not start: %2</source>
        <translation>%1 konnte nicht starten: %2</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>Zuklappen</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 —</source>
        <translation>%1 –</translation>
    </message>
    <message>
        <source>add apps</source>
        <translation>Apps hinzufügen</translation>
    </message>
    <message>
        <source>Add apps to %1</source>
        <translation>Apps zu %1 hinzufügen</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>bearbeiten</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>%1 bearbeiten</translation>
    </message>
    <message>
        <source>Open all</source>
        <translation>Alle öffnen</translation>
    </message>
    <message>
        <source>Open all apps of %1</source>
        <translation>Alle Apps von %1 öffnen</translation>
    </message>
    <message>
        <source>Hide all apps of %1</source>
        <translation>Alle Apps von %1 ausblenden</translation>
    </message>
    <message>
        <source>Quit all apps of %1</source>
        <translation>Alle Apps von %1 beenden</translation>
    </message>
    <message>
        <source>%1 of %2 open</source>
        <translation>%1 von %2 offen</translation>
    </message>
    <message>
        <source>Edit group</source>
        <translation>Gruppe bearbeiten</translation>
    </message>
    <message>
        <source>Hide all (%1 hides / shows)</source>
        <translation>Alle ausblenden (%1 blendet aus / ein)</translation>
    </message>
    <message>
        <source>Hide all</source>
        <translation>Alle ausblenden</translation>
    </message>
    <message>
        <source>Quit all (%1)</source>
        <translation>Alle beenden (%1)</translation>
    </message>
    <message>
        <source>Quit all</source>
        <translation>Alle beenden</translation>
    </message>
</context>
<context>
    <name>GroupDetailView</name>
    <message>
        <source>Remember where these windows are</source>
        <translation>Merken, wo diese Fenster sind</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>Open puts the windows back where they were remembered.</source>
        <translation>Öffnen stellt die Fenster wieder dorthin, wo sie gemerkt wurden.</translation>
    </message>
    <message>
        <source>Windows open where the desktop puts them.</source>
        <translation>Fenster öffnen sich dort, wo die Arbeitsumgebung sie hinstellt.</translation>
    </message>
    <message>
        <source>Remember where the windows of %1 are</source>
        <translation>Merken, wo die Fenster von %1 sind</translation>
    </message>
    <message>
        <source>Forget where the windows of %1 go</source>
        <translation>Vergessen, wohin die Fenster von %1 gehören</translation>
    </message>
    <message>
        <source>Group name</source>
        <translation>Gruppenname</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Opens all apps</source>
        <translation>Öffnet alle Apps</translation>
    </message>
    <message>
        <source>Hide / show</source>
        <translation>Ausblenden / zeigen</translation>
    </message>
    <message>
        <source>Hides the open apps, press again to show them</source>
        <translation>Blendet die offenen Apps aus, erneut drücken zeigt sie wieder</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Quits the open apps</source>
        <translation>Beendet die offenen Apps</translation>
    </message>
    <message>
        <source>Apps</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>add running app</source>
        <translation>laufende App hinzufügen</translation>
    </message>
    <message>
        <source>add apps</source>
        <translation>Apps hinzufügen</translation>
    </message>
    <message>
        <source>Open all</source>
        <translation>Alle öffnen</translation>
    </message>
    <message>
        <source>Hide all</source>
        <translation>Alle ausblenden</translation>
    </message>
    <message>
        <source>Quit all</source>
        <translation>Alle beenden</translation>
    </message>
    <message>
        <source>Already used by another group or app. Try another.</source>
        <translation>Schon von einer anderen Gruppe oder App belegt. Versuche ein anderes.</translation>
    </message>
    <message>
        <source>%1 of %2 open</source>
        <translation>%1 von %2 offen</translation>
    </message>
    <message>
        <source>this desktop offers no way to claim them</source>
        <translation>diese Arbeitsumgebung bietet keinen Weg, sie zu belegen</translation>
    </message>
    <message>
        <source>Global shortcuts can’t be used in this session (%1). They are kept, and work where they can.</source>
        <translation>Globale Kürzel sind in dieser Sitzung nicht nutzbar (%1). Sie bleiben erhalten und wirken, wo sie können.</translation>
    </message>
    <message>
        <source>%1. Try another.</source>
        <translation>%1. Versuche ein anderes.</translation>
    </message>
    <message>
        <source>this group</source>
        <translation>diese Gruppe</translation>
    </message>
    <message>
        <source>Open all apps of %1</source>
        <translation>Alle Apps von %1 öffnen</translation>
    </message>
    <message>
        <source>Hide all apps of %1</source>
        <translation>Alle Apps von %1 ausblenden</translation>
    </message>
    <message>
        <source>Quit all apps of %1</source>
        <translation>Alle Apps von %1 beenden</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Group %1 / %2</source>
        <translation>Gruppe %1 / %2</translation>
    </message>
    <message>
        <source>Open shortcut: %1</source>
        <translation>Kürzel zum Öffnen: %1</translation>
    </message>
    <message>
        <source>Clear open shortcut</source>
        <translation>Kürzel zum Öffnen löschen</translation>
    </message>
    <message>
        <source>Hide shortcut: %1</source>
        <translation>Kürzel zum Ausblenden: %1</translation>
    </message>
    <message>
        <source>Clear hide shortcut</source>
        <translation>Kürzel zum Ausblenden löschen</translation>
    </message>
    <message>
        <source>Quit shortcut: %1</source>
        <translation>Kürzel zum Beenden: %1</translation>
    </message>
    <message>
        <source>Clear quit shortcut</source>
        <translation>Kürzel zum Beenden löschen</translation>
    </message>
    <message>
        <source>Use a free open shortcut</source>
        <translation>Ein freies Kürzel zum Öffnen nehmen</translation>
    </message>
    <message>
        <source>Use a free hide shortcut</source>
        <translation>Ein freies Kürzel zum Ausblenden nehmen</translation>
    </message>
    <message>
        <source>Use a free quit shortcut</source>
        <translation>Ein freies Kürzel zum Beenden nehmen</translation>
    </message>
    <message>
        <source>Copy these lines</source>
        <translation>Diese Zeilen kopieren</translation>
    </message>
    <message>
        <source>Copy the binding lines for the compositor&apos;s config</source>
        <translation>Die Zeilen für die Konfiguration des Compositors kopieren</translation>
    </message>
    <message>
        <source>Use a free one</source>
        <translation>Ein freies nehmen</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Kopiert</translation>
    </message>
    <message>
        <source>Waiting for your approval in the desktop&apos;s dialog.</source>
        <translation>Wartet auf deine Zustimmung im Dialog der Arbeitsumgebung.</translation>
    </message>
</context>
<context>
    <name>GroupList</name>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
</context>
<context>
    <name>GroupRow</name>
    <message>
        <source>Group %1, %2, opens with %3</source>
        <translation>Gruppe %1, %2, öffnet mit %3</translation>
    </message>
    <message>
        <source>Group %1, %2</source>
        <translation>Gruppe %1, %2</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Select to edit</source>
        <translation>Zum Bearbeiten auswählen</translation>
    </message>
    <message>
        <source>Alt+Up and Alt+Down move the group.</source>
        <translation>Alt+Pfeil hoch und Alt+Pfeil runter verschieben die Gruppe.</translation>
    </message>
</context>
<context>
    <name>GroupStore</name>
    <message>
        <source>Cannot save the groups (%1). Your changes are kept and saved as soon as the disk takes them.</source>
        <translation>Die Gruppen lassen sich nicht speichern (%1). Deine Änderungen bleiben erhalten und werden gespeichert, sobald der Datenträger sie annimmt.</translation>
    </message>
</context>
<context>
    <name>Hotkey</name>
    <message>
        <source>Meta</source>
        <translation>Meta</translation>
    </message>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
</context>
<context>
    <name>MenuPanel</name>
    <message>
        <source>New group</source>
        <translation>Neue Gruppe</translation>
    </message>
    <message>
        <source>Start your first group</source>
        <translation>Lege deine erste Gruppe an</translation>
    </message>
    <message>
        <source>Collect apps you use together and open them with one shortcut.</source>
        <translation>Sammle Apps, die du zusammen nutzt, und öffne sie mit einem Kürzel.</translation>
    </message>
    <message>
        <source>create a group</source>
        <translation>Gruppe anlegen</translation>
    </message>
    <message>
        <source>Edit groups</source>
        <translation>Gruppen bearbeiten</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>beenden</translation>
    </message>
    <message>
        <source>Quit Ostrel</source>
        <translation>Ostrel beenden</translation>
    </message>
    <message>
        <source>really quit?</source>
        <translation>wirklich beenden?</translation>
    </message>
    <message>
        <source>Really quit Ostrel? Activate again to quit</source>
        <translation>Ostrel wirklich beenden? Zum Beenden noch einmal auslösen</translation>
    </message>
    <message>
        <source>got it</source>
        <translation>verstanden</translation>
    </message>
</context>
<context>
    <name>ProfileLaunchEditor</name>
    <message>
        <source>Add URL</source>
        <translation>URL hinzufügen</translation>
    </message>
    <message>
        <source>Add another URL for this profile</source>
        <translation>Weitere URL für dieses Profil hinzufügen</translation>
    </message>
    <message>
        <source>Last used</source>
        <translation>Zuletzt verwendet</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>/ allow access to profiles</source>
        <translation>/ Zugriff auf Profile erlauben</translation>
    </message>
    <message>
        <source>Ostrel could not find %1’s profiles. Choose its data folder once so Ostrel can list them.</source>
        <translation>Ostrel hat die Profile von %1 nicht gefunden. Wähle einmal den Datenordner, damit Ostrel sie auflisten kann.</translation>
    </message>
    <message numerus="yes">
        <source>Filter %n profiles</source>
        <translation>
            <numerusform>%n Profil filtern</numerusform>
            <numerusform>%n Profile filtern</numerusform>
        </translation>
    </message>
    <message>
        <source>Filter profiles</source>
        <translation>Profile filtern</translation>
    </message>
    <message numerus="yes">
        <source>%n more: type to narrow the list</source>
        <translation>
            <numerusform>%n weiteres: tippen, um die Liste einzugrenzen</numerusform>
            <numerusform>%n weitere: tippen, um die Liste einzugrenzen</numerusform>
        </translation>
    </message>
    <message>
        <source>Refresh list</source>
        <translation>Liste aktualisieren</translation>
    </message>
    <message>
        <source>Allow access to %1 profiles…</source>
        <translation>Zugriff auf %1-Profile erlauben …</translation>
    </message>
    <message>
        <source>Remove this profile and its URLs</source>
        <translation>Dieses Profil und seine URLs entfernen</translation>
    </message>
    <message>
        <source>Remove URL</source>
        <translation>URL entfernen</translation>
    </message>
    <message>
        <source>Add another URL for %1</source>
        <translation>Weitere URL für %1 hinzufügen</translation>
    </message>
    <message>
        <source>%1, profile %2</source>
        <translation>%1, Profil %2</translation>
    </message>
    <message>
        <source>Allow access to profiles of %1</source>
        <translation>Zugriff auf die Profile von %1 erlauben</translation>
    </message>
    <message>
        <source>Profile of %1: %2</source>
        <translation>Profil von %1: %2</translation>
    </message>
    <message>
        <source>Remove the profile of %1 and its URLs</source>
        <translation>Das Profil von %1 und seine URLs entfernen</translation>
    </message>
    <message>
        <source>URL %1 for %2</source>
        <translation>URL %1 für %2</translation>
    </message>
    <message>
        <source>Remove URL %1 for %2</source>
        <translation>URL %1 für %2 entfernen</translation>
    </message>
</context>
<context>
    <name>RecorderPill</name>
    <message>
        <source>Record shortcut</source>
        <translation>Kürzel aufnehmen</translation>
    </message>
    <message>
        <source>Press shortcut…</source>
        <translation>Kürzel drücken …</translation>
    </message>
    <message>
        <source>Esc cancels, ⌫ clears</source>
        <translation>Esc bricht ab, ⌫ löscht</translation>
    </message>
    <message>
        <source>Click to record a new shortcut</source>
        <translation>Klicken, um ein neues Kürzel aufzunehmen</translation>
    </message>
</context>
<context>
    <name>SettingsMenu</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
</context>
<context>
    <name>ShortcutPill</name>
    <message>
        <source> (not working: another program holds it)</source>
        <translation> (wirkt nicht: ein anderes Programm belegt es)</translation>
    </message>
    <message>
        <source> (waiting for your approval in the desktop&apos;s dialog)</source>
        <translation> (wartet auf deine Zustimmung im Dialog der Arbeitsumgebung)</translation>
    </message>
</context>
<context>
    <name>ShortcutRecorder</name>
    <message>
        <source>Clear shortcut</source>
        <translation>Kürzel löschen</translation>
    </message>
</context>
<context>
    <name>SlashLink</name>
    <message>
        <source>/ %1</source>
        <translation>/ %1</translation>
    </message>
</context>
<context>
    <name>StatusPanelController</name>
    <message>
        <source>Ostrel could not start an app</source>
        <translation>Ostrel konnte eine App nicht starten</translation>
    </message>
    <message>
        <source>Ostrel could not open all of “%1”</source>
        <translation>Ostrel konnte nicht alles von „%1“ öffnen</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>%1 is no longer installed.</source>
        <translation>%1 ist nicht mehr installiert.</translation>
    </message>
    <message>
        <source>%1 are no longer installed.</source>
        <translation>%1 sind nicht mehr installiert.</translation>
    </message>
    <message>
        <source>%1 could not start: %2</source>
        <translation>%1 konnte nicht starten: %2</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Ostrel</source>
        <translation>Ostrel</translation>
    </message>
    <message>
        <source>Show groups</source>
        <translation>Gruppen zeigen</translation>
    </message>
    <message>
        <source>Edit groups…</source>
        <translation>Gruppen bearbeiten …</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Quit Ostrel</source>
        <translation>Ostrel beenden</translation>
    </message>
</context>
<context>
    <name>GroupActions</name>
    <message>
        <source>None of the apps of %1 is running.</source>
        <translation>Keine der Apps von %1 läuft.</translation>
    </message>
    <message>
        <source>This desktop does not tell Ostrel where the windows of %1 are.</source>
        <translation>Diese Arbeitsumgebung sagt Ostrel nicht, wo die Fenster von %1 sind.</translation>
    </message>
    <message>
        <source>The group is gone.</source>
        <translation>Die Gruppe gibt es nicht mehr.</translation>
    </message>
</context>
</TS>
