<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QtDesktopServices</name>
    <message>
        <source>Conversion finished with errors</source>
        <translation>Konvertierung mit Fehlern abgeschlossen</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Konvertierung abgeschlossen</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>Fenster zeigen</translation>
    </message>
    <message>
        <source>1 job converted</source>
        <translation>1 Auftrag konvertiert</translation>
    </message>
    <message>
        <source>%1 jobs converted</source>
        <translation>%1 Aufträge konvertiert</translation>
    </message>
    <message>
        <source>, %1 failed.</source>
        <translation>, %1 fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Can not find required files, please reinstall!</source>
        <translation>Benötigte Dateien wurden nicht gefunden, bitte installieren Sie das Programm neu!</translation>
    </message>
    <message>
        <source>Initialization failed, please reinstall! Code=002-1</source>
        <translation>Initialisierung fehlgeschlagen, bitte installieren Sie das Programm neu! Code=002-1</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Trimmen</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effekt</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Open Snapshot Folder</source>
        <translation>Ordner der Schnappschüsse öffnen</translation>
    </message>
    <message>
        <source>Output Profile:</source>
        <translation>Ausgabeprofil:</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Output Folder:</source>
        <translation>Ausgabeordner:</translation>
    </message>
    <message>
        <source>Choose the output folder</source>
        <translation>Den Ausgabeordner wählen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Start Conversion</source>
        <translation>Konvertierung starten</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Open Window</source>
        <translation>Fenster öffnen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Save profile as...</source>
        <translation>Profil speichern unter...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles markieren</translation>
    </message>
    <message>
        <source>Profile Settings</source>
        <translation>Profileinstellungen</translation>
    </message>
    <message>
        <source>Check All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Uncheck All</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Add Profile</source>
        <translation>Profil hinzufügen</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>After Done</source>
        <translation>Nach Abschluss</translation>
    </message>
    <message>
        <source>No Action</source>
        <translation>Keine Aktion</translation>
    </message>
    <message>
        <source>Open Destination Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Exit and Open Destination Folder</source>
        <translation>Beenden und Zielordner öffnen</translation>
    </message>
    <message>
        <source>Restart Computer</source>
        <translation>Computer neu starten</translation>
    </message>
    <message>
        <source>Shut Down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Home Page</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Product Page</source>
        <translation>Produktseite</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Can not save the settings to %1</source>
        <translation>Die Einstellungen können nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>Change Profile</source>
        <translation>Profil ändern</translation>
    </message>
    <message>
        <source>Add Effect</source>
        <translation>Effekt hinzufügen</translation>
    </message>
    <message>
        <source>Add Clip</source>
        <translation>Trimmen hinzufügen</translation>
    </message>
    <message>
        <source>Add Crop</source>
        <translation>Zuschnitt hinzufügen</translation>
    </message>
    <message>
        <source>Please Select Folder...</source>
        <translation>Bitte einen Ordner wählen...</translation>
    </message>
    <message>
        <source>Adding %1 of %2</source>
        <translation>Hinzufügen: %1 von %2</translation>
    </message>
    <message>
        <source>Adding %1 of %2: %3</source>
        <translation>Hinzufügen: %1 von %2: %3</translation>
    </message>
    <message>
        <source>Can not found specified folder, picture has not been saved.</source>
        <translation>Der angegebene Ordner wurde nicht gefunden, das Bild wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Please select files which you want to make changes.</source>
        <translation>Bitte wählen Sie die Dateien aus, die Sie ändern möchten.</translation>
    </message>
    <message>
        <source>Can not creating output file. <byte value="xd"/>Please check disk space or operating authority, and select a new output folder.</source>
        <translation>Die Ausgabedatei kann nicht erstellt werden. <byte value="xd"/>Bitte prüfen Sie den freien Speicherplatz und die Zugriffsrechte und wählen Sie einen anderen Ausgabeordner.</translation>
    </message>
    <message>
        <source>          Merge Error!          </source>
        <translation>          Fehler beim Zusammenfügen!          </translation>
    </message>
    <message>
        <source>Current file can not be converted! Please modify its profile settings.<byte value="xd"/>Tip: If your video does not contain sound, so the video can not be converted.</source>
        <translation>Die aktuelle Datei kann nicht konvertiert werden! Bitte ändern Sie ihre Profileinstellungen.<byte value="xd"/>Tipp: Enthält Ihr Video keinen Ton, kann es nicht konvertiert werden.</translation>
    </message>
    <message>
        <source>Nothing to convert: every ticked job is done.</source>
        <translation>Nichts zu konvertieren: Alle ausgewählten Aufträge sind fertig.</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>Konvertierung läuft...</translation>
    </message>
    <message>
        <source>Current Clips: </source>
        <translation>Aktuelle Abschnitte: </translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Probe</translation>
    </message>
    <message>
        <source>Making a sample of %1: %2%</source>
        <translation>Probe von %1 wird erstellt: %2%</translation>
    </message>
    <message>
        <source>The sample of %1 could not be made.</source>
        <translation>Die Probe von %1 konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Making a sample of %1</source>
        <translation>Probe von %1 wird erstellt</translation>
    </message>
    <message>
        <source>Skipped %1: %2</source>
        <translation>%1 übersprungen: %2</translation>
    </message>
    <message>
        <source>1 file could not be read and was skipped.</source>
        <translation>1 Datei konnte nicht gelesen werden und wurde übersprungen.</translation>
    </message>
    <message>
        <source>%1 files could not be read and were skipped.</source>
        <translation>%1 Dateien konnten nicht gelesen werden und wurden übersprungen.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>Warning: </source>
        <translation>Warnung: </translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>%1 could not be played: %2</source>
        <translation>%1 konnte nicht abgespielt werden: %2</translation>
    </message>
    <message>
        <source>Current Clip [%1/%2]: </source>
        <translation>Aktueller Clip [%1/%2]: </translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Verstrichene Zeit:</translation>
    </message>
    <message>
        <source>Remaining time:</source>
        <translation>Verbleibende Zeit:</translation>
    </message>
    <message>
        <source>%1 % Processed</source>
        <translation>%1 % verarbeitet</translation>
    </message>
    <message>
        <source>Can not merge &quot;%1&quot;: it has no files.</source>
        <translation>„%1“ kann nicht verbunden werden: Es enthält keine Dateien.</translation>
    </message>
    <message>
        <source>Can not merge &quot;%1&quot;: the part &quot;%2&quot; could not be converted.</source>
        <translation>„%1“ kann nicht verbunden werden: Der Teil „%2“ konnte nicht konvertiert werden.</translation>
    </message>
    <message>
        <source>Converted %1 into %2</source>
        <translation>%1 in %2 konvertiert</translation>
    </message>
    <message>
        <source>%1 was not converted: %2</source>
        <translation>%1 wurde nicht konvertiert: %2</translation>
    </message>
    <message>
        <source>Movaro Video Converter Uninstall</source>
        <translation>Movaro Video Converter deinstallieren</translation>
    </message>
    <message>
        <source>Uninstall Status</source>
        <translation>Deinstallationsstatus</translation>
    </message>
    <message>
        <source>Please wait while Movaro Video Converter is removed from your computer.</source>
        <translation>Bitte warten Sie, während Movaro Video Converter von Ihrem Computer entfernt wird.</translation>
    </message>
    <message>
        <source>Uninstall Movaro Video Converter...</source>
        <translation>Movaro Video Converter wird deinstalliert...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Are you sure you want to completely remove Movaro Video Converter and all of it&apos;s components?</source>
        <translation>Möchten Sie Movaro Video Converter und alle seine Komponenten wirklich vollständig entfernen?</translation>
    </message>
    <message>
        <source>Uninstall error!</source>
        <translation>Fehler bei der Deinstallation!</translation>
    </message>
    <message>
        <source>Movaro Video Converter was successfully removed from your computer.</source>
        <translation>Movaro Video Converter wurde erfolgreich von Ihrem Computer entfernt.</translation>
    </message>
</context>
<context>
    <name>TForm_About</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Support:</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>Web:</source>
        <translation>Web:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TForm_Convert</name>
    <message>
        <source>Converting</source>
        <translation>Konvertierung</translation>
    </message>
    <message>
        <source>Show Preview</source>
        <translation>Vorschau zeigen</translation>
    </message>
    <message>
        <source>Current Clip [1/1]:</source>
        <translation>Aktueller Abschnitt [1/1]:</translation>
    </message>
    <message>
        <source>Current Progress:</source>
        <translation>Aktueller Fortschritt:</translation>
    </message>
    <message>
        <source>Total Progress:</source>
        <translation>Gesamtfortschritt:</translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Verstrichene Zeit:</translation>
    </message>
    <message>
        <source>Remaining time:</source>
        <translation>Verbleibende Zeit:</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
</context>
<context>
    <name>TForm_Log</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
</context>
<context>
    <name>TForm_Merge</name>
    <message>
        <source>Merge</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Add to the group</source>
        <translation>Zur Gruppe hinzufügen</translation>
    </message>
    <message>
        <source>Take out of the group</source>
        <translation>Aus der Gruppe nehmen</translation>
    </message>
    <message>
        <source>Files of the group, in joining order:</source>
        <translation>Dateien der Gruppe, in Reihenfolge des Zusammenfügens:</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Merge groups:</source>
        <translation>Gruppen zum Verbinden:</translation>
    </message>
    <message>
        <source>Split</source>
        <translation>Auflösen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Copy if possible</source>
        <translation>Wenn möglich kopieren</translation>
    </message>
    <message>
        <source>Join the group&apos;s files by stream copy, without converting them, when they already have the output&apos;s codecs, picture size, frame rate and sound</source>
        <translation>Die Dateien der Gruppe ohne Umwandlung durch Kopieren der Datenströme verbinden, wenn sie die Codecs, Bildgröße, Bildrate und den Ton der Ausgabe bereits haben</translation>
    </message>
</context>
<context>
    <name>TForm_Preferences</name>
    <message>
        <source>No Action</source>
        <translation>Keine Aktion</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Open Destination Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Exit and Open Destinaltion Folder</source>
        <translation>Beenden und Zielordner öffnen</translation>
    </message>
    <message>
        <source>Restart Computer</source>
        <translation>Computer neu starten</translation>
    </message>
    <message>
        <source>Shut Down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Leerlauf</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Am niedrigsten</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>Niedriger</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Higher</source>
        <translation>Höher</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Am höchsten</translation>
    </message>
    <message>
        <source>JPEG (High Quality)</source>
        <translation>JPEG (hohe Qualität)</translation>
    </message>
    <message>
        <source>Windows Bitmap BMP</source>
        <translation>Windows Bitmap BMP</translation>
    </message>
    <message>
        <source>Tagged Graphics TGA</source>
        <translation>Tagged Graphics TGA</translation>
    </message>
    <message>
        <source>Tagged Image File Format TIFF</source>
        <translation>Tagged Image File Format TIFF</translation>
    </message>
    <message>
        <source>Graphics Interchange Format GIF </source>
        <translation>Graphics Interchange Format GIF </translation>
    </message>
    <message>
        <source>Portable Network Graphic PNG</source>
        <translation>Portable Network Graphic PNG</translation>
    </message>
    <message>
        <source>Every Day</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Every Week</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Every Month</source>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>After Done:</source>
        <translation>Nach Abschluss:</translation>
    </message>
    <message>
        <source>Thread Priority</source>
        <translation>Thread-Priorität</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Snapshot Folder:</source>
        <translation>Schnappschüsse:</translation>
    </message>
    <message>
        <source>Choose the snapshot folder</source>
        <translation>Den Ordner für Schnappschüsse wählen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Statistics:</source>
        <translation>Statistik:</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Klang</translation>
    </message>
    <message>
        <source>Play sound then the conversion finished.</source>
        <translation>Nach Abschluss der Konvertierung einen Klang abspielen.</translation>
    </message>
    <message>
        <source>Choose the sound file</source>
        <translation>Die Klangdatei wählen</translation>
    </message>
    <message>
        <source>Wave File (*.wav)</source>
        <translation>Wave-Datei (*.wav)</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Trimmen</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Accuracy</source>
        <translation>Genauigkeit</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Check for updates automatically:</source>
        <translation>Automatisch nach Updates suchen:</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No update address is set</source>
        <translation>Es ist keine Update-Adresse eingestellt</translation>
    </message>
    <message>
        <source>Can not save the settings to %1</source>
        <translation>Die Einstellungen können nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>Snapshot Folder</source>
        <translation>Ordner für Schnappschüsse</translation>
    </message>
    <message>
        <source>Folders and Names</source>
        <translation>Ordner und Namen</translation>
    </message>
    <message>
        <source>Add Folder takes its sub-folders too</source>
        <translation>„Ordner hinzufügen“ nimmt auch die Unterordner</translation>
    </message>
    <message>
        <source>Keep folder structure</source>
        <translation>Ordnerstruktur beibehalten</translation>
    </message>
    <message>
        <source>Beside the source</source>
        <translation>Neben der Quelle</translation>
    </message>
    <message>
        <source>Output name:</source>
        <translation>Ausgabename:</translation>
    </message>
    <message>
        <source>Fields: {name} {ext} {profile} {width} {height} {date} {n};
a &quot;/&quot; makes sub-folders of the output folder</source>
        <translation>Felder: {name} {ext} {profile} {width} {height} {date} {n};
ein „/“ legt Unterordner im Ausgabeordner an</translation>
    </message>
    <message>
        <source>Simultaneous conversions:</source>
        <translation>Gleichzeitige Konvertierungen:</translation>
    </message>
    <message>
        <source>Default profile</source>
        <translation>Standardprofil</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Watch Folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Choose the folder to watch</source>
        <translation>Den zu überwachenden Ordner wählen</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Profil:</translation>
    </message>
    <message>
        <source>Sub-folders too</source>
        <translation>Auch Unterordner</translation>
    </message>
    <message>
        <source>Output:</source>
        <translation>Ausgabe:</translation>
    </message>
    <message>
        <source>The output folder</source>
        <translation>Der Ausgabeordner</translation>
    </message>
    <message>
        <source>Choose the watch&apos;s output folder</source>
        <translation>Den Ausgabeordner der Überwachung wählen</translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Subtitles of new files:</source>
        <translation>Untertitel neuer Dateien:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Burn track 1</source>
        <translation>Spur 1 einbrennen</translation>
    </message>
</context>
<context>
    <name>TForm_SavePro</name>
    <message>
        <source>Save Profile As</source>
        <translation>Profil speichern unter</translation>
    </message>
    <message>
        <source>Please enter the name:</source>
        <translation>Bitte geben Sie den Namen ein:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_Update</name>
    <message>
        <source>Updating</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <translation>Wird aktualisiert ...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Jetzt herunterladen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_clip</name>
    <message>
        <source>Clip</source>
        <translation>Trimmen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Anfang:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Length:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>Auswahl abspielen</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Start at the current position</source>
        <translation>An der aktuellen Position beginnen</translation>
    </message>
    <message>
        <source>Set Start</source>
        <translation>Anfang setzen</translation>
    </message>
    <message>
        <source>End at the current position</source>
        <translation>An der aktuellen Position enden</translation>
    </message>
    <message>
        <source>Set End</source>
        <translation>Ende setzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_crop</name>
    <message>
        <source>Can not find required files, please reinstall!</source>
        <translation>Benötigte Dateien wurden nicht gefunden, bitte installieren Sie das Programm neu!</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Rechts:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Cropped area size:</source>
        <translation>Größe des Ausschnitts:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Put the band on the picture&apos;s black bars</source>
        <translation>Den Rahmen auf die schwarzen Balken des Bildes legen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No picture to look at: %1</source>
        <translation>Kein Bild zum Untersuchen: %1</translation>
    </message>
    <message>
        <source>The picture changes size; no bars taken</source>
        <translation>Das Bild ändert seine Größe; keine Balken übernommen</translation>
    </message>
    <message>
        <source>Black bars found: picture %1 x %2</source>
        <translation>Schwarze Balken gefunden: Bild %1 x %2</translation>
    </message>
    <message>
        <source>No black bars found</source>
        <translation>Keine schwarzen Balken gefunden</translation>
    </message>
</context>
<context>
    <name>TForm_effect</name>
    <message>
        <source>Effect</source>
        <translation>Effekt</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>Emboss</source>
        <translation>Prägen</translation>
    </message>
    <message>
        <source>Noise</source>
        <translation>Rauschen</translation>
    </message>
    <message>
        <source>Old Film</source>
        <translation>Alter Film</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm_info</name>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>Bit Rate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation>Dateigröße:</translation>
    </message>
    <message>
        <source>Created:</source>
        <translation>Erstellt:</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Codec:</source>
        <translation>Codec:</translation>
    </message>
    <message>
        <source>Picture Size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Sample Rate:</source>
        <translation>Abtastrate:</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>%1 X %2 pixels</source>
        <translation>%1 × %2 Pixel</translation>
    </message>
</context>
<context>
    <name>TForm_seting</name>
    <message>
        <source>Profile settings</source>
        <translation>Profileinstellungen</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TJobListModel</name>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Estimated Size</source>
        <translation>Geschätzte Größe</translation>
    </message>
    <message>
        <source>States</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartend</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Konvertierung</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Trimmen</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effekt</translation>
    </message>
    <message>
        <source>Conversion failed: </source>
        <translation>Konvertierung fehlgeschlagen: </translation>
    </message>
</context>
<context>
    <name>TLOGO_FLASH</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
</context>
<context>
    <name>TQueueSession</name>
    <message>
        <source>(it could not be renamed)</source>
        <translation>(sie konnte nicht umbenannt werden)</translation>
    </message>
</context>
<context>
    <name>TSettingsPanel</name>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Video Bit Rate:</source>
        <translation>Video-Bitrate:</translation>
    </message>
    <message>
        <source>Encoder:</source>
        <translation>Encoder:</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Seitenverhältnis:</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Norm:</source>
        <translation>Norm:</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation>Lautstärke:</translation>
    </message>
    <message>
        <source>Bit Rate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>Sample Rate:</source>
        <translation>Abtastrate:</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Keep Original</source>
        <translation>Original beibehalten</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Keep original volume</source>
        <translation>Originallautstärke beibehalten</translation>
    </message>
    <message>
        <source>1 Channel Mono</source>
        <translation>1 Kanal Mono</translation>
    </message>
    <message>
        <source>2 Channels Stereo</source>
        <translation>2 Kanäle Stereo</translation>
    </message>
    <message>
        <source>Normalize loudness</source>
        <translation>Lautheit normalisieren</translation>
    </message>
    <message>
        <source>EBU R128: -16 LUFS for phones and the web</source>
        <translation>EBU R128: -16 LUFS für Telefone und das Web</translation>
    </message>
    <message>
        <source>kbps or MB</source>
        <translation>kbps oder MB</translation>
    </message>
    <message>
        <source>Sound track:</source>
        <translation>Tonspur:</translation>
    </message>
    <message>
        <source>Which of the source&apos;s sound tracks the output gets</source>
        <translation>Welche Tonspur der Quelle die Ausgabe erhält</translation>
    </message>
    <message>
        <source>All tracks</source>
        <translation>Alle Spuren</translation>
    </message>
    <message>
        <source>Default (track %1)</source>
        <translation>Standard (Spur %1)</translation>
    </message>
    <message>
        <source>Track %1:</source>
        <translation>Spur %1:</translation>
    </message>
    <message>
        <source>unknown codec</source>
        <translation>unbekannter Codec</translation>
    </message>
    <message>
        <source>1 channel</source>
        <translation>1 Kanal</translation>
    </message>
    <message>
        <source>%1 channels</source>
        <translation>%1 Kanäle</translation>
    </message>
</context>
<context>
    <name>TSubtitleBox</name>
    <message>
        <source>Text subtitles cannot be burnt in: the FFmpeg libraries have no &quot;subtitles&quot; filter (built without libass)</source>
        <translation>Text-Untertitel können nicht eingebrannt werden: den FFmpeg-Bibliotheken fehlt der Filter „subtitles“ (ohne libass gebaut)</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Subtitles:</source>
        <translation>Untertitel:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Burn track %1</source>
        <translation>Spur %1 einbrennen</translation>
    </message>
</context>
<context>
    <name>TWatchFolderSession</name>
    <message>
        <source>Watch folder %1: %2</source>
        <translation>Überwachter Ordner %1: %2</translation>
    </message>
    <message>
        <source>Watch folder: %1</source>
        <translation>Überwachter Ordner: %1</translation>
    </message>
    <message>
        <source>Watch folder: %1: %2</source>
        <translation>Überwachter Ordner: %1: %2</translation>
    </message>
    <message>
        <source>Watch folder: %1 -&gt; %2</source>
        <translation>Überwachter Ordner: %1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>movaro-cli</name>
    <message>
        <source>%1: &apos;%2&apos; is not a valid value; using %3</source>
        <translation>%1: „%2“ ist kein gültiger Wert; verwendet wird %3</translation>
    </message>
    <message>
        <source>the original volume</source>
        <translation>die Originallautstärke</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not an effect (brightness, contrast, saturation, mosaic, blur, sharpen, emboss, noise, oldfilm, red, green, blue)</source>
        <translation>„%1“ ist kein Effekt (brightness, contrast, saturation, mosaic, blur, sharpen, emboss, noise, oldfilm, red, green, blue)</translation>
    </message>
    <message>
        <source>the level of %1 is an integer from %2 to %3</source>
        <translation>die Stufe von %1 ist eine ganze Zahl von %2 bis %3</translation>
    </message>
    <message>
        <source>the file has no picture for effects</source>
        <translation>die Datei hat kein Bild für Effekte</translation>
    </message>
    <message>
        <source>the effect rectangle reaches outside the %1x%2 picture</source>
        <translation>das Effektrechteck reicht über das Bild von %1x%2 hinaus</translation>
    </message>
    <message>
        <source>no black bars looked for: %1</source>
        <translation>keine Suche nach schwarzen Balken: %1</translation>
    </message>
    <message>
        <source>no black bars found</source>
        <translation>keine schwarzen Balken gefunden</translation>
    </message>
    <message>
        <source>black bars found, cropping to %1 (%2 of %3)</source>
        <translation>schwarze Balken gefunden, Zuschnitt auf %1 (%2 von %3)</translation>
    </message>
    <message>
        <source>%1: the profile &apos;%2&apos; makes no pictures</source>
        <translation>%1: das Profil „%2“ erzeugt keine Bilder</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not offered by the profile &apos;%3&apos; (offered: %4)</source>
        <translation>%1: „%2“ wird vom Profil „%3“ nicht angeboten (angeboten: %4)</translation>
    </message>
    <message>
        <source>%1 %2 does not apply: %3 outputs are encoded with %4</source>
        <translation>%1 %2 gilt nicht: %3-Ausgaben werden mit %4 kodiert</translation>
    </message>
    <message>
        <source>the file has no picture to crop</source>
        <translation>die Datei hat kein Bild zum Zuschneiden</translation>
    </message>
    <message>
        <source>the crop rectangle reaches outside the %1x%2 picture</source>
        <translation>das Zuschnittrechteck reicht über das Bild von %1x%2 hinaus</translation>
    </message>
    <message>
        <source>--target-size: &apos;%1&apos; is not a size like 25M or 25 MB</source>
        <translation>--target-size: „%1“ ist keine Größe wie 25M oder 25 MB</translation>
    </message>
    <message>
        <source>--loudness: &apos;%1&apos; is not off or a loudness of -70 to -5 LUFS (-16, -23)</source>
        <translation>--loudness: „%1“ ist weder off noch eine Lautheit von -70 bis -5 LUFS (-16, -23)</translation>
    </message>
    <message>
        <source>--clip: &apos;%1&apos; is not START-END with times like 00:01:02.500 and END after START</source>
        <translation>--clip: „%1“ ist nicht START-END mit Zeiten wie 00:01:02.500 und END nach START</translation>
    </message>
    <message>
        <source>--crop: &apos;%1&apos; is not auto or LEFT,TOP,RIGHT,BOTTOM with RIGHT &gt; LEFT and BOTTOM &gt; TOP</source>
        <translation>--crop: „%1“ ist weder auto noch LEFT,TOP,RIGHT,BOTTOM mit RIGHT &gt; LEFT und BOTTOM &gt; TOP</translation>
    </message>
    <message>
        <source>--deinterlace: &apos;%1&apos; is not auto or off</source>
        <translation>--deinterlace: „%1“ ist weder auto noch off</translation>
    </message>
    <message>
        <source>--effect-rect: &apos;%1&apos; is not LEFT,TOP,RIGHT,BOTTOM with RIGHT &gt; LEFT and BOTTOM &gt; TOP</source>
        <translation>--effect-rect: „%1“ ist nicht LEFT,TOP,RIGHT,BOTTOM mit RIGHT &gt; LEFT und BOTTOM &gt; TOP</translation>
    </message>
    <message>
        <source>--jobs: &apos;%1&apos; is not a count of 1 or more</source>
        <translation>--jobs: „%1“ ist keine Anzahl von 1 oder mehr</translation>
    </message>
    <message>
        <source>--progress: &apos;%1&apos; is not json</source>
        <translation>--progress: „%1“ ist nicht json</translation>
    </message>
    <message>
        <source>--settle: &apos;%1&apos; is not a number of seconds from 0.01 to 3600</source>
        <translation>--settle: „%1“ ist keine Sekundenzahl von 0.01 bis 3600</translation>
    </message>
    <message>
        <source>--sample: &apos;%1&apos; is not a number of seconds above 0</source>
        <translation>--sample: „%1“ ist keine Sekundenzahl über 0</translation>
    </message>
    <message>
        <source>Options of every command:</source>
        <translation>Optionen aller Befehle:</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>Options of %1:</source>
        <translation>Optionen von %1:</translation>
    </message>
    <message>
        <source>Outputs are written under a partial name (NAME.partial.EXT) and get their name when complete.
Ctrl-C or SIGTERM stops the conversion and deletes the unfinished files; what a killed run
left is deleted by the next conversion into the same output folder.

Exit status: 0 when every job converted, 1 when any failed, 2 for a usage error,
130 after Ctrl-C and 143 after SIGTERM.
</source>
        <translation>Ausgaben werden unter einem vorläufigen Namen (NAME.partial.EXT) geschrieben und erhalten
ihren Namen, wenn sie vollständig sind. Ctrl-C oder SIGTERM hält die Konvertierung an und
löscht die unfertigen Dateien; was ein abgebrochener Lauf hinterlassen hat, löscht die nächste
Konvertierung in denselben Ausgabeordner.

Exit-Status: 0, wenn jeder Auftrag konvertiert wurde, 1, wenn einer fehlschlug, 2 bei einem
Bedienfehler, 130 nach Ctrl-C und 143 nach SIGTERM.
</translation>
    </message>
    <message>
        <source>list the profiles: index, category, extension, name (tab-separated);
the user profiles of User.ini follow the catalog&apos;s</source>
        <translation>die Profile auflisten: Index, Kategorie, Endung, Name (durch Tabulatoren getrennt);
die Benutzerprofile aus User.ini folgen denen des Katalogs</translation>
    </message>
    <message>
        <source>describe each file; then a line for each turned or mirrored picture
and one for each attached picture (cover art)</source>
        <translation>jede Datei beschreiben; dann eine Zeile für jedes gedrehte oder gespiegelte Bild
und eine für jedes angehängte Bild (Cover)</translation>
    </message>
    <message>
        <source>convert the jobs of a job file (the window&apos;s Queue.json; relative sources
are taken from its folder), a rerun skipping the jobs already done</source>
        <translation>die Aufträge einer Auftragsdatei konvertieren (die Queue.json des Fensters; relative
Quellen gelten ab ihrem Ordner), ein erneuter Lauf überspringt die schon erledigten</translation>
    </message>
    <message>
        <source>convert each file that arrives in the folder, once it has stopped growing,
until Ctrl-C or SIGTERM</source>
        <translation>jede Datei konvertieren, die im Ordner ankommt, sobald sie nicht mehr wächst,
bis Ctrl-C oder SIGTERM</translation>
    </message>
    <message>
        <source>convert each file into its own output (or all into one with --merge);
a folder brings its media files (with -r those of its sub-folders too)</source>
        <translation>jede Datei in eine eigene Ausgabe konvertieren (oder alle in eine mit --merge);
ein Ordner bringt seine Mediendateien mit (mit -r auch die seiner Unterordner)</translation>
    </message>
    <message>
        <source>add the video and the audio encoder names the profile offers
(two columns, comma-separated)</source>
        <translation>die Namen der Video- und Audio-Encoder anfügen, die das Profil anbietet
(zwei Spalten, durch Kommas getrennt)</translation>
    </message>
    <message>
        <source>profile by index (see profiles) or by name, a user profile of User.ini too
(default: [ProFiles] Default of Setup.ini)</source>
        <translation>Profil nach Index (siehe profiles) oder nach Name, auch ein Benutzerprofil aus User.ini
(Standard: [ProFiles] Default aus Setup.ini)</translation>
    </message>
    <message>
        <source>output folder, made when missing
(default: [Setup] OutputDir of Setup.ini, else Output in the user folder)</source>
        <translation>Ausgabeordner, wird angelegt, wenn er fehlt
(Standard: [Setup] OutputDir aus Setup.ini, sonst Output im Benutzerordner)</translation>
    </message>
    <message>
        <source>picture size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source>video bit rate in kbit/s</source>
        <translation>Video-Bitrate in kbit/s</translation>
    </message>
    <message>
        <source>the output&apos;s size instead of a video bit rate (25M, 25 MB, 700K):
the rate follows from the length and the audio, encoded in two passes</source>
        <translation>die Größe der Ausgabe statt einer Video-Bitrate (25M, 25 MB, 700K):
die Rate ergibt sich aus Länge und Ton, kodiert in zwei Durchgängen</translation>
    </message>
    <message>
        <source>audio bit rate in kbit/s (22.05 allowed)</source>
        <translation>Audio-Bitrate in kbit/s (22.05 erlaubt)</translation>
    </message>
    <message>
        <source>frame rate</source>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>audio sample rate</source>
        <translation>Audio-Abtastrate</translation>
    </message>
    <message>
        <source>audio channels (1, 2 or 6)</source>
        <translation>Audiokanäle (1, 2 oder 6)</translation>
    </message>
    <message>
        <source>aspect ratio: Auto, 4:3, 16:9, 37:20, 47:20</source>
        <translation>Seitenverhältnis: Auto, 4:3, 16:9, 37:20, 47:20</translation>
    </message>
    <message>
        <source>video encoder, one of those the profile offers (see profiles --codecs)</source>
        <translation>Video-Encoder, einer der vom Profil angebotenen (siehe profiles --codecs)</translation>
    </message>
    <message>
        <source>audio encoder, one of those the profile offers (see profiles --codecs)</source>
        <translation>Audio-Encoder, einer der vom Profil angebotenen (siehe profiles --codecs)</translation>
    </message>
    <message>
        <source>volume 0 to 255 (default: keep the original volume)</source>
        <translation>Lautstärke 0 bis 255 (Standard: Originallautstärke beibehalten)</translation>
    </message>
    <message>
        <source>normalise the loudness (EBU R128) to LUFS: -16 for phones and the web,
-23 for broadcast; measured in a first pass (default: the profile&apos;s, else off)</source>
        <translation>die Lautheit (EBU R128) auf LUFS normalisieren: -16 für Telefone und das Web,
-23 für den Rundfunk; gemessen in einem ersten Durchgang (Standard: die des Profils, sonst aus)</translation>
    </message>
    <message>
        <source>convert only this part; times as HH:MM:SS.mmm (or H:M:S)</source>
        <translation>nur diesen Teil konvertieren; Zeiten als HH:MM:SS.mmm (oder H:M:S)</translation>
    </message>
    <message>
        <source>keep this part of the picture, in source pixels; R and B are coordinates</source>
        <translation>diesen Teil des Bildes behalten, in Pixeln der Quelle; R und B sind Koordinaten</translation>
    </message>
    <message>
        <source>keep what lies inside the picture&apos;s black bars (found per file)</source>
        <translation>behalten, was innerhalb der schwarzen Balken des Bildes liegt (je Datei gesucht)</translation>
    </message>
    <message>
        <source>auto: deinterlace interlaced sources, off: keep the pictures as they are
(default: [Setup] Deinterlace of Setup.ini, else auto)</source>
        <translation>auto: Zeilensprung-Quellen deinterlacen, off: die Bilder lassen, wie sie sind
(Standard: [Setup] Deinterlace aus Setup.ini, sonst auto)</translation>
    </message>
    <message>
        <source>picture effect, repeatable: brightness, contrast, saturation, red, green, blue
(-255..255), mosaic, oldfilm (0..30), blur, sharpen, emboss (0..10), noise (0..255)</source>
        <translation>Bildeffekt, wiederholbar: brightness, contrast, saturation, red, green, blue
(-255..255), mosaic, oldfilm (0..30), blur, sharpen, emboss (0..10), noise (0..255)</translation>
    </message>
    <message>
        <source>apply the effects to this part of the picture only, in source pixels</source>
        <translation>die Effekte nur auf diesen Teil des Bildes anwenden, in Pixeln der Quelle</translation>
    </message>
    <message>
        <source>run N conversions at once, at most one per core
(default: [Setup] Simultaneous of Setup.ini, else 1)</source>
        <translation>N Konvertierungen gleichzeitig ausführen, höchstens eine je Kern
(Standard: [Setup] Simultaneous aus Setup.ini, sonst 1)</translation>
    </message>
    <message>
        <source>a FOLDER among the files brings the files of its sub-folders too
(default: [Setup] Recursive of Setup.ini, else only the folder&apos;s own files)</source>
        <translation>ein ORDNER unter den Dateien bringt auch die Dateien seiner Unterordner mit
(Standard: [Setup] Recursive aus Setup.ini, sonst nur die eigenen Dateien des Ordners)</translation>
    </message>
    <message>
        <source>the outputs&apos; names: {name} {ext} {profile} {width} {height} {date} {n};
a &apos;/&apos; makes sub-folders of the output folder; a taken name gets _(new_N) or _(N)
(default: [Setup] NamePattern of Setup.ini, else {name}_(new))</source>
        <translation>die Namen der Ausgaben: {name} {ext} {profile} {width} {height} {date} {n};
ein „/“ legt Unterordner im Ausgabeordner an; ein vergebener Name erhält _(new_N) oder _(N)
(Standard: [Setup] NamePattern aus Setup.ini, sonst {name}_(new))</translation>
    </message>
    <message>
        <source>convert only SECONDS from the middle of each file (of its clip, when clipped),
with all its settings, into NAME_(sample).EXT in the output folder</source>
        <translation>nur SEKUNDEN aus der Mitte jeder Datei konvertieren (ihres Clips, wenn getrimmt),
mit allen Einstellungen, in NAME_(sample).EXT im Ausgabeordner</translation>
    </message>
    <message>
        <source>join all files into one output</source>
        <translation>alle Dateien zu einer Ausgabe verbinden</translation>
    </message>
    <message>
        <source>print the run (run.Parallel=N) and the tasks (input.FIELD=value,
output.FIELD=value) and convert nothing</source>
        <translation>den Lauf (run.Parallel=N) und die Aufgaben (input.FIELD=value,
output.FIELD=value) ausgeben und nichts konvertieren</translation>
    </message>
    <message>
        <source>take the jobs whose position (from 1) is I modulo N: with N shards
(a Slurm job array, GNU parallel) every job is converted once</source>
        <translation>die Aufträge nehmen, deren Position (ab 1) modulo N gleich I ist: mit N Teilen
(ein Slurm-Job-Array, GNU parallel) wird jeder Auftrag einmal konvertiert</translation>
    </message>
    <message>
        <source>print one JSON line per event on standard output</source>
        <translation>eine JSON-Zeile je Ereignis auf der Standardausgabe ausgeben</translation>
    </message>
    <message>
        <source>profile by index or by name
(default: [Setup] WatchProfile, else [ProFiles] Default)</source>
        <translation>Profil nach Index oder nach Name
(Standard: [Setup] WatchProfile, sonst [ProFiles] Default)</translation>
    </message>
    <message>
        <source>watch the folder&apos;s sub-folders too (default: [Setup] WatchSubfolders)</source>
        <translation>auch die Unterordner des Ordners überwachen (Standard: [Setup] WatchSubfolders)</translation>
    </message>
    <message>
        <source>how long a file must stay unchanged before it is converted (default 3)</source>
        <translation>wie lange eine Datei unverändert bleiben muss, bevor sie konvertiert wird (Standard 3)</translation>
    </message>
    <message>
        <source>output folder, made when missing; run needs it, watch defaults to
[Setup] WatchOutput, else [Setup] OutputDir (never the watched folder)</source>
        <translation>Ausgabeordner, wird angelegt, wenn er fehlt; run braucht ihn, watch nimmt sonst
[Setup] WatchOutput, dann [Setup] OutputDir (nie den überwachten Ordner)</translation>
    </message>
    <message>
        <source>show this text</source>
        <translation>diesen Text zeigen</translation>
    </message>
    <message>
        <source>ends the options: every argument after it is a file</source>
        <translation>beendet die Optionen: jedes Argument danach ist eine Datei</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>unbekannte Option „%1“</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; needs a value</source>
        <translation>Option „%1“ braucht einen Wert</translation>
    </message>
    <message>
        <source>convert needs at least one file</source>
        <translation>convert braucht mindestens eine Datei</translation>
    </message>
    <message>
        <source>--merge needs at least two files</source>
        <translation>--merge braucht mindestens zwei Dateien</translation>
    </message>
    <message>
        <source>--clip and --crop do not apply to --merge</source>
        <translation>--clip und --crop gelten nicht für --merge</translation>
    </message>
    <message>
        <source>--target-size does not apply to --merge</source>
        <translation>--target-size gilt nicht für --merge</translation>
    </message>
    <message>
        <source>--effect-rect needs at least one --effect</source>
        <translation>--effect-rect braucht mindestens ein --effect</translation>
    </message>
    <message>
        <source>--effect does not apply to --merge</source>
        <translation>--effect gilt nicht für --merge</translation>
    </message>
    <message>
        <source>--sample does not apply to --merge</source>
        <translation>--sample gilt nicht für --merge</translation>
    </message>
    <message>
        <source>run needs one job file</source>
        <translation>run braucht eine Auftragsdatei</translation>
    </message>
    <message>
        <source>run needs the output folder (-o DIR)</source>
        <translation>run braucht den Ausgabeordner (-o DIR)</translation>
    </message>
    <message>
        <source>watch needs one folder</source>
        <translation>watch braucht einen Ordner</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Aufruf:</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>(+%1 running)</source>
        <translation>(+%1 laufen)</translation>
    </message>
    <message>
        <source>started</source>
        <translation>gestartet</translation>
    </message>
    <message>
        <source>done</source>
        <translation>fertig</translation>
    </message>
    <message>
        <source>Try &apos;movaro-cli --help&apos;.</source>
        <translation>Siehe „movaro-cli --help“.</translation>
    </message>
    <message>
        <source>stopped by %1; the unfinished files were deleted</source>
        <translation>durch %1 angehalten; die unfertigen Dateien wurden gelöscht</translation>
    </message>
    <message>
        <source>profile numbers not carried over: %1</source>
        <translation>Profilnummern nicht übernommen: %1</translation>
    </message>
    <message>
        <source>Can not find required files, please reinstall!</source>
        <translation>Benötigte Dateien wurden nicht gefunden, bitte installieren Sie das Programm neu!</translation>
    </message>
    <message>
        <source>info needs at least one file</source>
        <translation>info braucht mindestens eine Datei</translation>
    </message>
    <message>
        <source>no profile</source>
        <translation>kein Profil</translation>
    </message>
    <message>
        <source>no profile &apos;%1&apos;</source>
        <translation>kein Profil „%1“</translation>
    </message>
    <message>
        <source>%1: cannot create the output folder</source>
        <translation>%1: der Ausgabeordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>--jobs: %1 conversions at once, one per core</source>
        <translation>--jobs: %1 Konvertierungen gleichzeitig, eine je Kern</translation>
    </message>
    <message>
        <source>%1: done before (%2)</source>
        <translation>%1: schon erledigt (%2)</translation>
    </message>
    <message>
        <source>the done record cannot be written: %1</source>
        <translation>die Liste der erledigten Aufträge kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>no media files in the folder or its sub-folders</source>
        <translation>keine Mediendateien im Ordner oder seinen Unterordnern</translation>
    </message>
    <message>
        <source>no media files in the folder (-r takes its sub-folders too)</source>
        <translation>keine Mediendateien im Ordner (-r nimmt auch seine Unterordner)</translation>
    </message>
    <message>
        <source>files without video only take audio-only profiles</source>
        <translation>Dateien ohne Video nehmen nur reine Audioprofile</translation>
    </message>
    <message>
        <source>a file without video only takes audio-only profiles (&apos;%1&apos; makes pictures)</source>
        <translation>eine Datei ohne Video nimmt nur reine Audioprofile („%1“ erzeugt Bilder)</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>conversion failed</source>
        <translation>Konvertierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>removed %1, left by a run that was cut short</source>
        <translation>%1 entfernt, von einem abgebrochenen Lauf hinterlassen</translation>
    </message>
    <message>
        <source>the run&apos;s files cannot be recorded: %1</source>
        <translation>die Dateien des Laufs können nicht festgehalten werden: %1</translation>
    </message>
    <message>
        <source>the output folder cannot be the watched folder (name one inside it or elsewhere)</source>
        <translation>der Ausgabeordner kann nicht der überwachte Ordner sein (nennen Sie einen darin oder anderswo)</translation>
    </message>
    <message>
        <source>converting</source>
        <translation>wird konvertiert</translation>
    </message>
    <message>
        <source>%1 and its sub-folders</source>
        <translation>%1 und seine Unterordner</translation>
    </message>
    <message>
        <source>watching %1 with &apos;%2&apos; into %3</source>
        <translation>überwache %1 mit „%2“ nach %3</translation>
    </message>
    <message>
        <source> (waiting for the folder)</source>
        <translation> (warte auf den Ordner)</translation>
    </message>
    <message>
        <source>a command is needed: profiles, info, convert, run or watch</source>
        <translation>ein Befehl wird gebraucht: profiles, info, convert, run oder watch</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>profiles takes no arguments but --codecs</source>
        <translation>profiles nimmt keine Argumente außer --codecs</translation>
    </message>
    <message>
        <source>--subtitles: &apos;%1&apos; is not none, keep or burn:N (N a track number from 1)</source>
        <translation>--subtitles: „%1“ ist weder none noch keep noch burn:N (N eine Spurnummer ab 1)</translation>
    </message>
    <message>
        <source>--subtitle-file: the file name is empty</source>
        <translation>--subtitle-file: der Dateiname ist leer</translation>
    </message>
    <message>
        <source>none: drop the subtitles; keep: every text track as soft subtitles (MKV as they
are, MP4/MOV as mov_text, WebM as WebVTT); burn:N: track N into the picture
(default: [Setup] Subtitles of Setup.ini, else none)</source>
        <translation>none: die Untertitel weglassen; keep: jede Textspur als zuschaltbare Untertitel (MKV
wie sie sind, MP4/MOV als mov_text, WebM als WebVTT); burn:N: Spur N ins Bild einbrennen
(Standard: [Setup] Subtitles aus Setup.ini, sonst none)</translation>
    </message>
    <message>
        <source>a subtitle file as a further track (repeatable; keep unless --subtitles says);
files beside the video with its name (movie.srt, movie.en.srt) are tracks anyway</source>
        <translation>eine Untertiteldatei als weitere Spur (wiederholbar; keep, wenn --subtitles nichts anderes sagt);
Dateien neben dem Video mit seinem Namen (movie.srt, movie.en.srt) sind ohnehin Spuren</translation>
    </message>
    <message>
        <source>the sound track to convert: N from 1 in the file&apos;s order, or all of them
(all into MKV, MP4 and MOV outputs only; default: the track with the most channels)</source>
        <translation>die umzuwandelnde Tonspur: N ab 1 in der Reihenfolge der Datei, oder alle
(alle nur in MKV-, MP4- und MOV-Ausgaben; Standard: die Spur mit den meisten Kanälen)</translation>
    </message>
    <message>
        <source>with --merge: join the files by stream copy, without converting them, when
they already have the output&apos;s codecs, picture size, frame rate and sound</source>
        <translation>mit --merge: die Dateien ohne Umwandlung durch Kopieren der Datenströme verbinden,
wenn sie die Codecs, Bildgröße, Bildrate und den Ton der Ausgabe bereits haben</translation>
    </message>
    <message>
        <source>--copy-if-possible needs --merge</source>
        <translation>--copy-if-possible braucht --merge</translation>
    </message>
    <message>
        <source>--audio-track does not apply to --merge</source>
        <translation>--audio-track gilt nicht für --merge</translation>
    </message>
    <message>
        <source>--audio-track: &apos;%1&apos; is not a track number from 1 or all</source>
        <translation>--audio-track: „%1“ ist weder eine Spurnummer ab 1 noch all</translation>
    </message>
</context>
<context>
    <name>naming</name>
    <message>
        <source>the pattern is empty</source>
        <translation>das Muster ist leer</translation>
    </message>
    <message>
        <source>an absolute path is not allowed: names stay inside the output folder</source>
        <translation>ein absoluter Pfad ist nicht erlaubt: Namen bleiben im Ausgabeordner</translation>
    </message>
    <message>
        <source>a &apos;{&apos; is not closed</source>
        <translation>eine „{“ ist nicht geschlossen</translation>
    </message>
    <message>
        <source>unknown field {%1}: use {name}, {ext}, {profile}, {width}, {height}, {date} or {n}</source>
        <translation>unbekanntes Feld {%1}: verwenden Sie {name}, {ext}, {profile}, {width}, {height}, {date} oder {n}</translation>
    </message>
    <message>
        <source>&apos;..&apos; is not allowed: names stay inside the output folder</source>
        <translation>„..“ ist nicht erlaubt: Namen bleiben im Ausgabeordner</translation>
    </message>
    <message>
        <source>the pattern ends with &apos;/&apos;: it needs a file name</source>
        <translation>das Muster endet mit „/“: es braucht einen Dateinamen</translation>
    </message>
</context>
</TS>
