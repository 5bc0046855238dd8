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
</context>
<context>
    <name>SimultaneousChoice</name>
    <message>
        <source>Simultaneous conversions:</source>
        <translation>Gleichzeitige Konvertierungen:</translation>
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
        <source>X</source>
        <translation>X</translation>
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
    <name>WatchFolderChoice</name>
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
</context>
</TS>
