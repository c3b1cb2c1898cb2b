<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CheckedSaveFile</name>
    <message>
        <source>no file name given</source>
        <translation>kein Dateiname angegeben</translation>
    </message>
    <message>
        <source>the file is not open</source>
        <translation>die Datei ist nicht geöffnet</translation>
    </message>
    <message>
        <source>the file takes no more data</source>
        <translation>die Datei nimmt keine Daten mehr an</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht ersetzt werden: %2</translation>
    </message>
</context>
<context>
    <name>DesktopEntry</name>
    <message>
        <source>The launcher names no program.</source>
        <translation>Der Starter nennt kein Programm.</translation>
    </message>
    <message>
        <source>The value of &quot;%1&quot; holds a control character that a desktop entry cannot carry.</source>
        <translation>Der Wert von „%1“ enthält ein Steuerzeichen, das ein Desktop-Eintrag nicht aufnehmen kann.</translation>
    </message>
    <message>
        <source>Cannot replace the link &quot;%1&quot;.</source>
        <translation>Die Verknüpfung „%1“ kann nicht ersetzt werden.</translation>
    </message>
</context>
<context>
    <name>DialogObjectInput</name>
    <message>
        <source>Input:</source>
        <translation>Eingabe:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Add the individual images directly to the light table in the main window.</source>
        <translation>Fügen Sie die einzelnen Bilder direkt auf dem Leuchttisch im Hauptfenster hinzu.</translation>
    </message>
    <message>
        <source>Open Light Table</source>
        <translation>Leuchttisch öffnen</translation>
    </message>
    <message>
        <source>File Location:</source>
        <translation>Speicherort:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Sequence Setup</source>
        <translation>Sequenz einrichten</translation>
    </message>
    <message>
        <source>Columns:</source>
        <translation>Spalten:</translation>
    </message>
    <message>
        <source>Rows:</source>
        <translation>Zeilen:</translation>
    </message>
    <message>
        <source>States:</source>
        <translation>Zustände:</translation>
    </message>
    <message>
        <source>Pattern:</source>
        <translation>Muster:</translation>
    </message>
    <message>
        <source>Test Pattern</source>
        <translation>Muster testen</translation>
    </message>
    <message>
        <source>QTVR File:</source>
        <translation>QTVR-Datei:</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>A grid of %1 x %2 x %3 images is too large: a project holds at most %4 images.</source>
        <translation>Ein Raster von %1 x %2 x %3 Bildern ist zu groß: Ein Projekt fasst höchstens %4 Bilder.</translation>
    </message>
    <message>
        <source>Column %1, Row %2:</source>
        <translation>Spalte %1, Zeile %2:</translation>
    </message>
    <message>
        <source>Column %1, Row %2, State %3:</source>
        <translation>Spalte %1, Zeile %2, Zustand %3:</translation>
    </message>
    <message>
        <source>File &apos;%1&apos; not found!</source>
        <translation>Datei &apos;%1&apos; nicht gefunden!</translation>
    </message>
    <message>
        <source>All files found!</source>
        <translation>Alle Dateien gefunden!</translation>
    </message>
    <message>
        <source>Base Path</source>
        <translation>Basispfad</translation>
    </message>
    <message>
        <source>QTVR File</source>
        <translation>QTVR-Datei</translation>
    </message>
    <message>
        <source>QuickTime Object Movie (*.mov)</source>
        <translation>QuickTime-Objektfilm (*.mov)</translation>
    </message>
</context>
<context>
    <name>DialogObjectLightTable</name>
    <message>
        <source>Input Images:</source>
        <translation>Eingabebilder:</translation>
    </message>
    <message>
        <source>Spare Images:</source>
        <translation>Ersatzbilder:</translation>
    </message>
    <message>
        <source>Light Table (read only)</source>
        <translation>Leuchttisch (schreibgeschützt)</translation>
    </message>
    <message>
        <source>Light Table</source>
        <translation>Leuchttisch</translation>
    </message>
    <message>
        <source>Columns:</source>
        <translation>Spalten:</translation>
    </message>
    <message>
        <source>Rows:</source>
        <translation>Zeilen:</translation>
    </message>
    <message>
        <source>States:</source>
        <translation>Zustände:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Image Size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>A grid of %1 x %2 x %3 images is too large: a project holds at most %4 images.</source>
        <translation>Ein Raster von %1 x %2 x %3 Bildern ist zu groß: Ein Projekt fasst höchstens %4 Bilder.</translation>
    </message>
    <message>
        <source>State %1</source>
        <translation>Zustand %1</translation>
    </message>
    <message>
        <source>Import Images</source>
        <translation>Bilder importieren</translation>
    </message>
    <message>
        <source>Loading thumbnails</source>
        <translation>Miniaturen werden geladen</translation>
    </message>
</context>
<context>
    <name>DlgCreateObjectDroplet</name>
    <message>
        <source>Image Processing</source>
        <translation>Bildbearbeitung</translation>
    </message>
    <message>
        <source>Viewing Parameters</source>
        <translation>Betrachtungsparameter</translation>
    </message>
    <message>
        <source>User Data</source>
        <translation>Benutzerdaten</translation>
    </message>
    <message>
        <source>Save values in project files</source>
        <translation>Werte in Projektdateien speichern</translation>
    </message>
    <message>
        <source>Don&apos;t generate output</source>
        <translation>Keine Ausgabe erzeugen</translation>
    </message>
    <message>
        <source>Force Rotavue to foreground</source>
        <translation>Rotavue in den Vordergrund holen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Popup:</source>
        <translation>Nachfragen:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Create Droplet</source>
        <translation>Droplet erstellen</translation>
    </message>
    <message>
        <source>Please enter a name for the droplet.</source>
        <translation>Bitte geben Sie einen Namen für das Droplet ein.</translation>
    </message>
    <message>
        <source>The name of a droplet must not begin with a dot.</source>
        <translation>Der Name eines Droplets darf nicht mit einem Punkt beginnen.</translation>
    </message>
    <message>
        <source>The name of a droplet must not contain &quot;/&quot;.</source>
        <translation>Der Name eines Droplets darf kein „/“ enthalten.</translation>
    </message>
    <message>
        <source>The name of a droplet must not contain control characters.</source>
        <translation>Der Name eines Droplets darf keine Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>There is no project to save for the droplet.</source>
        <translation>Es gibt kein Projekt, das für das Droplet gespeichert werden könnte.</translation>
    </message>
    <message>
        <source>The project copy &quot;%1&quot; could not be written.</source>
        <translation>Die Projektkopie „%1“ konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The droplet &quot;%1&quot; could not be created.
%2</source>
        <translation>Das Droplet „%1“ konnte nicht erstellt werden.
%2</translation>
    </message>
</context>
<context>
    <name>DlgObjectControl</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Turntable</source>
        <translation>Drehteller</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Camera/Turntable Control</source>
        <translation>Kamera-/Drehtellersteuerung</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Camera:</source>
        <translation>Kamera:</translation>
    </message>
    <message>
        <source>Connect Camera</source>
        <translation>Kamera verbinden</translation>
    </message>
    <message>
        <source>Turntable:</source>
        <translation>Drehteller:</translation>
    </message>
    <message>
        <source>Connect Turntable</source>
        <translation>Drehteller verbinden</translation>
    </message>
    <message>
        <source>Project File:</source>
        <translation>Projektdatei:</translation>
    </message>
    <message>
        <source>Edit User Data</source>
        <translation>Benutzerdaten bearbeiten</translation>
    </message>
    <message>
        <source>Template:</source>
        <translation>Vorlage:</translation>
    </message>
    <message>
        <source>New Project</source>
        <translation>Neues Projekt</translation>
    </message>
    <message>
        <source>Numbered Folders</source>
        <translation>Nummerierte Ordner</translation>
    </message>
    <message>
        <source>Automatically chooses a folder name.</source>
        <translation>Wählt automatisch einen Ordnernamen.</translation>
    </message>
    <message>
        <source>Image Path:</source>
        <translation>Bildpfad:</translation>
    </message>
    <message>
        <source>Image Path</source>
        <translation>Bildpfad</translation>
    </message>
    <message>
        <source>Dimensions:</source>
        <translation>Abmessungen:</translation>
    </message>
    <message>
        <source>Columns:</source>
        <translation>Spalten:</translation>
    </message>
    <message>
        <source>Rows:</source>
        <translation>Zeilen:</translation>
    </message>
    <message>
        <source>States:</source>
        <translation>Zustände:</translation>
    </message>
    <message>
        <source>Capture:</source>
        <translation>Aufnahme:</translation>
    </message>
    <message>
        <source>Row:</source>
        <translation>Zeile:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>More Options</source>
        <translation>Mehr Optionen</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Auslösen</translation>
    </message>
    <message>
        <source>Trigger:</source>
        <translation>Auslösen:</translation>
    </message>
    <message>
        <source>USB/PTP</source>
        <translation>USB/PTP</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Delay before Trigger:</source>
        <translation>Pause vor dem Auslösen:</translation>
    </message>
    <message>
        <source>Delay after Trigger:</source>
        <translation>Pause nach dem Auslösen:</translation>
    </message>
    <message>
        <source>Image Source</source>
        <translation>Bildquelle</translation>
    </message>
    <message>
        <source>Image Source:</source>
        <translation>Bildquelle:</translation>
    </message>
    <message>
        <source>Watched Folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>Watched Folder:</source>
        <translation>Überwachter Ordner:</translation>
    </message>
    <message>
        <source>Watched Folder for input images</source>
        <translation>Überwachter Ordner für Eingangsbilder</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Verknüpfen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Storage:</source>
        <translation>Speicher:</translation>
    </message>
    <message>
        <source>Shoot to RAM</source>
        <translation>In den Arbeitsspeicher aufnehmen</translation>
    </message>
    <message>
        <source>Download:</source>
        <translation>Herunterladen:</translation>
    </message>
    <message>
        <source>Interleaved</source>
        <translation>Verschränkt</translation>
    </message>
    <message>
        <source>Rename Image Files:</source>
        <translation>Bilddateien umbenennen:</translation>
    </message>
    <message>
        <source>Pattern:</source>
        <translation>Muster:</translation>
    </message>
    <message>
        <source>Camera Settings</source>
        <translation>Kameraeinstellungen</translation>
    </message>
    <message>
        <source>Exposure Program:</source>
        <translation>Belichtungsprogramm:</translation>
    </message>
    <message>
        <source>F-Number:</source>
        <translation>Blende:</translation>
    </message>
    <message>
        <source>Shutter:</source>
        <translation>Verschlusszeit:</translation>
    </message>
    <message>
        <source>ISO:</source>
        <translation>ISO:</translation>
    </message>
    <message>
        <source>White Balance:</source>
        <translation>Weißabgleich:</translation>
    </message>
    <message>
        <source>Image Format:</source>
        <translation>Bildformat:</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Kompression:</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Table Setup</source>
        <translation>Drehteller einrichten</translation>
    </message>
    <message>
        <source>Detach table control to floating window.</source>
        <translation>Drehtellersteuerung in ein eigenes Fenster lösen.</translation>
    </message>
    <message>
        <source>Table Control</source>
        <translation>Drehtellersteuerung</translation>
    </message>
    <message>
        <source>Start Capture</source>
        <translation>Aufnahme starten</translation>
    </message>
    <message>
        <source>Start Quick Shoot</source>
        <translation>Schnellaufnahme starten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Single Step</source>
        <translation>Einzelschritt</translation>
    </message>
    <message>
        <source>Abort Capture</source>
        <translation>Aufnahme abbrechen</translation>
    </message>
    <message>
        <source>Ca&amp;pture</source>
        <translation>&amp;Aufnehmen</translation>
    </message>
    <message>
        <source>Take a test shot.</source>
        <translation>Eine Testaufnahme machen.</translation>
    </message>
    <message>
        <source>Toggle &amp;Liveview</source>
        <translation>&amp;Live-Ansicht ein/aus</translation>
    </message>
    <message>
        <source>Turn liveview on/off.</source>
        <translation>Live-Ansicht ein- oder ausschalten.</translation>
    </message>
    <message>
        <source>&amp;Reshoot</source>
        <translation>&amp;Neu aufnehmen</translation>
    </message>
    <message>
        <source>Reshoot current image.</source>
        <translation>Das aktuelle Bild neu aufnehmen.</translation>
    </message>
    <message>
        <source>Column: </source>
        <translation>Spalte: </translation>
    </message>
    <message>
        <source>Row: </source>
        <translation>Zeile: </translation>
    </message>
    <message>
        <source>State: </source>
        <translation>Zustand: </translation>
    </message>
    <message>
        <source>Zoom: </source>
        <translation>Zoom: </translation>
    </message>
    <message>
        <source>Rotate Images:</source>
        <translation>Bilder drehen:</translation>
    </message>
    <message>
        <source>Display Mode:</source>
        <translation>Anzeigemodus:</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Detach Preview</source>
        <translation>Vorschau lösen</translation>
    </message>
    <message>
        <source>Detach liveview to floating window.</source>
        <translation>Live-Ansicht in ein eigenes Fenster lösen.</translation>
    </message>
    <message>
        <source>Image Size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>&lt;default&gt;</source>
        <translation>&lt;Standard&gt;</translation>
    </message>
    <message>
        <source>Disconnect Camera</source>
        <translation>Kamera trennen</translation>
    </message>
    <message>
        <source>Disconnect Turntable</source>
        <translation>Drehteller trennen</translation>
    </message>
    <message>
        <source>Less Options</source>
        <translation>Weniger Optionen</translation>
    </message>
    <message>
        <source>Reattach Preview</source>
        <translation>Vorschau wieder einfügen</translation>
    </message>
    <message>
        <source>Attach liveview to main window.</source>
        <translation>Live-Ansicht wieder ins Hauptfenster holen.</translation>
    </message>
    <message>
        <source>Attach table control to main window.</source>
        <translation>Drehtellersteuerung wieder ins Hauptfenster holen.</translation>
    </message>
    <message>
        <source>State %1</source>
        <translation>Zustand %1</translation>
    </message>
    <message>
        <source>No image path is set.</source>
        <translation>Es ist kein Bildpfad angegeben.</translation>
    </message>
    <message>
        <source>The image path &apos;%1&apos; cannot be created.</source>
        <translation>Der Bildpfad &apos;%1&apos; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The image path &apos;%1&apos; is not writable.</source>
        <translation>In den Bildpfad &apos;%1&apos; kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The template &apos;%1&apos; could not be loaded: %2</source>
        <translation>Die Vorlage &apos;%1&apos; konnte nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; cannot be created.</source>
        <translation>Der Ordner &apos;%1&apos; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Column %1, Row %2, State %3:</source>
        <translation>Spalte %1, Zeile %2, Zustand %3:</translation>
    </message>
    <message>
        <source>Column %1, Row %2:</source>
        <translation>Spalte %1, Zeile %2:</translation>
    </message>
    <message>
        <source>You can also use user data fields like title or author (all lowercase).</source>
        <translation>Sie können auch Benutzerdatenfelder wie title oder author verwenden (alles kleingeschrieben).</translation>
    </message>
    <message>
        <source>Read more about patterns in the &lt;a href=&quot;%1&quot;&gt;documentation&lt;/a&gt;.</source>
        <translation>Mehr über Muster steht in der &lt;a href=&quot;%1&quot;&gt;Dokumentation&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>The camera was disconnected: the capture is aborted.</source>
        <translation>Die Kamera wurde getrennt: die Aufnahme wird abgebrochen.</translation>
    </message>
    <message>
        <source>Trigger: No camera connected!</source>
        <translation>Auslösen: Keine Kamera verbunden!</translation>
    </message>
    <message>
        <source>Not possible while a capture or a turntable command is running.</source>
        <translation>Nicht möglich, solange eine Aufnahme oder ein Drehtellerbefehl läuft.</translation>
    </message>
    <message>
        <source>No Camera connected!</source>
        <translation>Keine Kamera verbunden!</translation>
    </message>
    <message>
        <source>There is no project to capture into.</source>
        <translation>Es gibt kein Projekt, in das aufgenommen werden kann.</translation>
    </message>
    <message>
        <source>In Quickshoot mode the camera is triggered from your turntable.
Please make sure, that you have a trigger connection from your table to the camera!</source>
        <translation>Bei der Schnellaufnahme löst der Drehteller die Kamera aus.
Bitte stellen Sie sicher, dass eine Auslöseverbindung vom Drehteller zur Kamera besteht!</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>This project is an image sequence: captured pictures replace its images&apos; own files. The Image Path is not used.</source>
        <translation>Dieses Projekt ist eine Bildsequenz: Aufgenommene Bilder ersetzen die eigenen Dateien seiner Bilder. Der Bildpfad wird nicht verwendet.</translation>
    </message>
    <message>
        <source>This project is an image sequence: captured pictures replace its images&apos; own files in &apos;%1&apos;. The Image Path is not used.</source>
        <translation>Dieses Projekt ist eine Bildsequenz: Aufgenommene Bilder ersetzen die eigenen Dateien seiner Bilder in &apos;%1&apos;. Der Bildpfad wird nicht verwendet.</translation>
    </message>
    <message numerus="yes">
        <source>%n existing picture(s) of the image sequence are replaced.</source>
        <translation>
            <numerusform>%n vorhandenes Bild der Bildsequenz wird ersetzt.</numerusform>
            <numerusform>%n vorhandene Bilder der Bildsequenz werden ersetzt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This project is an image sequence: captured pictures replace its images&apos; own files, not files in the Image Path.

%n image(s) already have a picture, which the capture replaces:
%1

Replace them? &quot;Yes to All&quot; replaces them from now on without asking (&quot;Reset warnings&quot; in the settings asks again).</source>
        <translation>
            <numerusform>Dieses Projekt ist eine Bildsequenz: Aufgenommene Bilder ersetzen die eigenen Dateien seiner Bilder, nicht Dateien im Bildpfad.

%n Bild hat schon eine Datei, die die Aufnahme ersetzt:
%1

Ersetzen? „Ja, alle“ ersetzt sie von nun an ohne Nachfrage („Warnungen zurücksetzen“ in den Einstellungen fragt wieder).</numerusform>
            <numerusform>Dieses Projekt ist eine Bildsequenz: Aufgenommene Bilder ersetzen die eigenen Dateien seiner Bilder, nicht Dateien im Bildpfad.

%n Bilder haben schon eine Datei, die die Aufnahme ersetzt:
%1

Ersetzen? „Ja, alle“ ersetzt sie von nun an ohne Nachfrage („Warnungen zurücksetzen“ in den Einstellungen fragt wieder).</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace Pictures</source>
        <translation>Bilder ersetzen</translation>
    </message>
    <message>
        <source>Turntable not connected: %1</source>
        <translation>Drehteller nicht verbunden: %1</translation>
    </message>
    <message>
        <source>This project is an image sequence: with the image source Manual the capture stores no pictures. The Image Path is not used.</source>
        <translation>Dieses Projekt ist eine Bildsequenz: Mit der Bildquelle Manuell speichert die Aufnahme keine Bilder. Der Bildpfad wird nicht verwendet.</translation>
    </message>
    <message>
        <source>This project is an image sequence: in Link mode its images point at the pictures where they are in the watched folder, nothing is written, and its input becomes Individual Images, so that saving keeps them. The Image Path is not used.</source>
        <translation>Dieses Projekt ist eine Bildsequenz: Im Modus Verknüpfen verweisen seine Bilder auf die Aufnahmen dort, wo sie im überwachten Ordner liegen; es wird nichts geschrieben, und seine Eingabe wird zu Einzelbildern, damit das Speichern sie behält. Der Bildpfad wird nicht verwendet.</translation>
    </message>
    <message numerus="yes">
        <source>The Image Path &apos;%1&apos; already holds %n file(s) that the capture would replace with its pictures, though they belong to no image of this project (perhaps to an earlier project):
%2

Replace them? &quot;No&quot; keeps them and writes nothing; &quot;Numbered Folders&quot; gives every new project a folder of its own.</source>
        <translation>
            <numerusform>Der Bildpfad &apos;%1&apos; enthält bereits %n Datei, die die Aufnahme durch ihre Bilder ersetzen würde, obwohl sie zu keinem Bild dieses Projekts gehört (vielleicht zu einem früheren Projekt):
%2

Ersetzen? &quot;Nein&quot; behält sie und schreibt nichts; &quot;Nummerierte Ordner&quot; gibt jedem neuen Projekt einen eigenen Ordner.</numerusform>
            <numerusform>Der Bildpfad &apos;%1&apos; enthält bereits %n Dateien, die die Aufnahme durch ihre Bilder ersetzen würde, obwohl sie zu keinem Bild dieses Projekts gehören (vielleicht zu einem früheren Projekt):
%2

Ersetzen? &quot;Nein&quot; behält sie und schreibt nichts; &quot;Nummerierte Ordner&quot; gibt jedem neuen Projekt einen eigenen Ordner.</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace Files</source>
        <translation>Dateien ersetzen</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) in the Image Path that belong to no image of this project are replaced.</source>
        <translation>
            <numerusform>%n Datei im Bildpfad, die zu keinem Bild dieses Projekts gehört, wird ersetzt.</numerusform>
            <numerusform>%n Dateien im Bildpfad, die zu keinem Bild dieses Projekts gehören, werden ersetzt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Turntable connected: %1</source>
        <translation>Drehteller verbunden: %1</translation>
    </message>
</context>
<context>
    <name>GuideUnit</name>
    <message>
        <source>Pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Percent</source>
        <translation>Prozent</translation>
    </message>
</context>
<context>
    <name>HotspotItemType</name>
    <message>
        <source>Area</source>
        <translation>Fläche</translation>
    </message>
    <message>
        <source>Point</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Poly</source>
        <translation>Polygon</translation>
    </message>
</context>
<context>
    <name>ObjectControlLightTable</name>
    <message>
        <source>Reshoot</source>
        <translation>Neu aufnehmen</translation>
    </message>
    <message>
        <source>Show in Preview Window</source>
        <translation>Im Vorschaufenster zeigen</translation>
    </message>
    <message>
        <source>Reshooting not possible!</source>
        <translation>Neu aufnehmen nicht möglich!</translation>
    </message>
</context>
<context>
    <name>ObjectControlType</name>
    <message>
        <source>Grabber/Scroller</source>
        <translation>Greifen/Scrollen</translation>
    </message>
    <message>
        <source>Absolute</source>
        <translation>Absolut</translation>
    </message>
    <message>
        <source>Joystick</source>
        <translation>Joystick</translation>
    </message>
</context>
<context>
    <name>ObjectInputType</name>
    <message>
        <source>Individual Images</source>
        <translation>Einzelbilder</translation>
    </message>
    <message>
        <source>Image Strip</source>
        <translation>Bildstreifen</translation>
    </message>
    <message>
        <source>QuickTime VR</source>
        <translation>QuickTime VR</translation>
    </message>
    <message>
        <source>Image Sequence</source>
        <translation>Bildsequenz</translation>
    </message>
</context>
<context>
    <name>ObjectLightTable</name>
    <message>
        <source>Loading thumbnails</source>
        <translation>Miniaturen werden geladen</translation>
    </message>
    <message>
        <source>File: %1
Size: %2 x %3</source>
        <translation>Datei: %1
Größe: %2 x %3</translation>
    </message>
    <message>
        <source>Column %1, Row %2, State %3</source>
        <translation>Spalte %1, Zeile %2, Zustand %3</translation>
    </message>
    <message>
        <source>Invert order</source>
        <translation>Reihenfolge umkehren</translation>
    </message>
    <message>
        <source>Sort by filename</source>
        <translation>Nach Dateiname sortieren</translation>
    </message>
</context>
<context>
    <name>PSD</name>
    <message>
        <source>Nothing to read from</source>
        <translation>Es gibt nichts zu lesen</translation>
    </message>
    <message>
        <source>Photoshop documents can only be read from a file or a memory buffer</source>
        <translation>Photoshop-Dokumente können nur aus einer Datei oder einem Speicherpuffer gelesen werden</translation>
    </message>
    <message>
        <source>The Photoshop document is cut short</source>
        <translation>Das Photoshop-Dokument ist unvollständig</translation>
    </message>
    <message>
        <source>Not a Photoshop document (the file does not begin with &quot;8BPS&quot;)</source>
        <translation>Kein Photoshop-Dokument (die Datei beginnt nicht mit „8BPS“)</translation>
    </message>
    <message>
        <source>Unsupported Photoshop file version %1 (1 is PSD, 2 is PSB)</source>
        <translation>Nicht unterstützte Photoshop-Dateiversion %1 (1 ist PSD, 2 ist PSB)</translation>
    </message>
    <message>
        <source>Invalid document size %1 x %2 (a %3 file holds 1 to %4 pixels a side)</source>
        <translation>Ungültige Dokumentgröße %1 x %2 (eine %3-Datei hat 1 bis %4 Pixel je Seite)</translation>
    </message>
    <message>
        <source>Invalid channel count %1</source>
        <translation>Ungültige Kanalanzahl %1</translation>
    </message>
    <message>
        <source>Photoshop documents with %1 bits per channel are not supported</source>
        <translation>Photoshop-Dokumente mit %1 Bit pro Kanal werden nicht unterstützt</translation>
    </message>
    <message>
        <source>An RGB document with %1 channels cannot be read</source>
        <translation>Ein RGB-Dokument mit %1 Kanälen kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Photoshop documents in %1 mode are not supported; please convert the document to RGB</source>
        <translation>Photoshop-Dokumente im Modus %1 werden nicht unterstützt; bitte wandeln Sie das Dokument in RGB um</translation>
    </message>
    <message>
        <source>The image resources of %1 bytes are too large</source>
        <translation>Die Bildressourcen von %1 Byte sind zu groß</translation>
    </message>
    <message>
        <source>No composite image. Please save with &apos;Maximize Compatibility&apos;!</source>
        <translation>Kein zusammengesetztes Bild. Bitte mit „Kompatibilität maximieren“ speichern!</translation>
    </message>
    <message>
        <source>ZIP-compressed Photoshop image data is not supported; please save the document without compression or with RLE</source>
        <translation>ZIP-komprimierte Photoshop-Bilddaten werden nicht unterstützt; bitte speichern Sie das Dokument ohne Komprimierung oder mit RLE</translation>
    </message>
    <message>
        <source>Unknown compression %1 of the Photoshop image data</source>
        <translation>Unbekannte Komprimierung %1 der Photoshop-Bilddaten</translation>
    </message>
    <message>
        <source>Row %1 of channel %2 has an impossible compressed length of %3 bytes</source>
        <translation>Zeile %1 von Kanal %2 hat eine unmögliche komprimierte Länge von %3 Byte</translation>
    </message>
    <message>
        <source>The image data of the Photoshop document is cut short (%1 of %2 bytes)</source>
        <translation>Die Bilddaten des Photoshop-Dokuments sind unvollständig (%1 von %2 Byte)</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Nicht genügend Speicher</translation>
    </message>
    <message>
        <source>Reading was cancelled</source>
        <translation>Das Lesen wurde abgebrochen</translation>
    </message>
    <message>
        <source>Not enough memory or disk space for the picture</source>
        <translation>Nicht genügend Arbeits- oder Plattenspeicher für das Bild</translation>
    </message>
    <message>
        <source>The image data ends in row %1 of channel %2</source>
        <translation>Die Bilddaten enden in Zeile %1 von Kanal %2</translation>
    </message>
    <message>
        <source>The PackBits data of row %1 of channel %2 does not decode to %3 bytes</source>
        <translation>Die PackBits-Daten von Zeile %1 in Kanal %2 ergeben entpackt nicht %3 Byte</translation>
    </message>
    <message>
        <source>Rows from %1 cannot be read</source>
        <translation>Zeilen ab %1 können nicht gelesen werden</translation>
    </message>
    <message>
        <source>There is no picture to write</source>
        <translation>Es gibt kein Bild zum Schreiben</translation>
    </message>
    <message>
        <source>Pictures with %1 bytes per channel cannot be written</source>
        <translation>Bilder mit %1 Byte pro Kanal können nicht geschrieben werden</translation>
    </message>
    <message>
        <source>A picture of %1 x %2 pixels is too large for a PSD file (at most %3 pixels a side); please save it as PSB</source>
        <translation>Ein Bild von %1 x %2 Pixeln ist zu groß für eine PSD-Datei (höchstens %3 Pixel je Seite); bitte speichern Sie es als PSB</translation>
    </message>
    <message>
        <source>A picture of %1 x %2 pixels is too large for a PSB file (at most %3 pixels a side)</source>
        <translation>Ein Bild von %1 x %2 Pixeln ist zu groß für eine PSB-Datei (höchstens %3 Pixel je Seite)</translation>
    </message>
    <message>
        <source>Writing was cancelled</source>
        <translation>Das Schreiben wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot write the Photoshop document: %1</source>
        <translation>Das Photoshop-Dokument kann nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>PolygonViewMode</name>
    <message>
        <source>Always Hidden</source>
        <translation>Immer verborgen</translation>
    </message>
    <message>
        <source>Always Visible</source>
        <translation>Immer sichtbar</translation>
    </message>
    <message>
        <source>Show Current</source>
        <translation>Aktuelles zeigen</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Alle zeigen</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
</context>
<context>
    <name>QtvrAutoPlayType</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Ping-Pong</source>
        <translation>Ping-Pong</translation>
    </message>
    <message>
        <source>Rotate Once</source>
        <translation>Einmal drehen</translation>
    </message>
</context>
<context>
    <name>ScalingType</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>With Window</source>
        <translation>Mit dem Fenster</translation>
    </message>
    <message>
        <source>No Border</source>
        <translation>Ohne Rand</translation>
    </message>
    <message>
        <source>Exact Fit</source>
        <translation>Genau einpassen</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>Alles zeigen</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
</context>
<context>
    <name>System</name>
    <message>
        <source>Show in Explorer</source>
        <translation>Im Explorer zeigen</translation>
    </message>
</context>
<context>
    <name>TurntableScript</name>
    <message>
        <source>Serial Port:</source>
        <translation>Serielle Schnittstelle:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Auto Detect</source>
        <translation>Automatisch erkennen</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Acceleration:</source>
        <translation>Beschleunigung:</translation>
    </message>
    <message>
        <source>Position:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Move to 0</source>
        <translation>Auf 0 fahren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop Here</source>
        <translation>Hier anhalten</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Auslösen</translation>
    </message>
    <message>
        <source>trigger</source>
        <translation>auslösen</translation>
    </message>
    <message>
        <source>Script: uncaught exception at line %1: %2</source>
        <translation>Skript: nicht abgefangene Ausnahme in Zeile %1: %2</translation>
    </message>
    <message>
        <source>Script: uncaught handler exception: %1</source>
        <translation>Skript: nicht abgefangene Ausnahme in einem Handler: %1</translation>
    </message>
    <message>
        <source>Script: cannot load %1 while the turntable script is running</source>
        <translation>Skript: %1 kann nicht geladen werden, während das Drehteller-Skript läuft</translation>
    </message>
    <message>
        <source>Script: syntax error line %1, %2: %3</source>
        <translation>Skript: Syntaxfehler in Zeile %1, %2: %3</translation>
    </message>
    <message>
        <source>verbinden</source>
        <translation>verbinden</translation>
    </message>
    <message>
        <source>automatisch verbinden</source>
        <translation>automatisch verbinden</translation>
    </message>
    <message>
        <source>VANTORcontrol cannot open the head: %1</source>
        <translation>VANTORcontrol kann den Kopf nicht öffnen: %1</translation>
    </message>
    <message>
        <source>its start did not end within %1 minutes</source>
        <translation>sein Start endete nicht innerhalb von %1 Minuten</translation>
    </message>
    <message>
        <source>The head control library looked for the assembly description &quot;%1&quot; in %2. Put the assembly description of your table (its modules and their bus ids) under that name into %3, and the table&apos;s settings (its serial port) into %4.</source>
        <translation>Die Kopfsteuerungsbibliothek hat die Aufbaubeschreibung „%1“ in %2 gesucht. Legen Sie die Aufbaubeschreibung Ihres Drehtellers (seine Module und deren Bus-IDs) unter diesem Namen in %3 ab und die Einstellungen des Drehtellers (seine serielle Schnittstelle) in %4.</translation>
    </message>
</context>
<context>
    <name>TwAutoUpdater</name>
    <message>
        <source>Connection Error</source>
        <translation>Verbindungsfehler</translation>
    </message>
    <message>
        <source>The update server did not answer within %1 seconds.</source>
        <translation>Der Update-Server hat nicht innerhalb von %1 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The update information could not be read.</source>
        <translation>Die Update-Informationen konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The answer of the update server is larger than %1 KB.</source>
        <translation>Die Antwort des Update-Servers ist größer als %1 KB.</translation>
    </message>
    <message>
        <source>The address of the update feed is not an http or https address: %1</source>
        <translation>Die Adresse des Update-Feeds ist keine http- oder https-Adresse: %1</translation>
    </message>
    <message>
        <source>The answer of the update server is not a valid update feed.</source>
        <translation>Die Antwort des Update-Servers ist kein gültiger Update-Feed.</translation>
    </message>
    <message>
        <source>No updates available.</source>
        <translation>Keine Updates verfügbar.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software-Update</translation>
    </message>
    <message>
        <source>&lt;b&gt;There is a new version of %1 available!&lt;/b&gt;</source>
        <translation>&lt;b&gt;Eine neue Version von %1 ist verfügbar!&lt;/b&gt;</translation>
    </message>
    <message>
        <source>%1 Version %2 is now available.</source>
        <translation>%1 Version %2 ist jetzt verfügbar.</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Update herunterladen</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Diese Version überspringen</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Später erinnern</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise</translation>
    </message>
</context>
<context>
    <name>TwDialog</name>
    <message>
        <source>low</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>high</source>
        <translation>hoch</translation>
    </message>
</context>
<context>
    <name>TwFileLineEdit</name>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
</context>
<context>
    <name>TwImage</name>
    <message>
        <source>Invalid image size %1 x %2</source>
        <translation>Ungültige Bildgröße %1 x %2</translation>
    </message>
    <message>
        <source>Unsupported channel depth of %1 bytes</source>
        <translation>Nicht unterstützte Kanaltiefe von %1 Byte</translation>
    </message>
    <message>
        <source>Image size %1 x %2 is too large</source>
        <translation>Die Bildgröße %1 x %2 ist zu groß</translation>
    </message>
    <message>
        <source>Image size %1 x %2 exceeds the limit of %3 pixels</source>
        <translation>Die Bildgröße %1 x %2 überschreitet die Grenze von %3 Pixeln</translation>
    </message>
    <message>
        <source>Creating a picture of %1 x %2 pixels was cancelled</source>
        <translation>Das Anlegen eines Bildes von %1 x %2 Pixeln wurde abgebrochen</translation>
    </message>
    <message>
        <source>Not enough memory for an image of %1 x %2 pixels</source>
        <translation>Nicht genügend Speicher für ein Bild von %1 x %2 Pixeln</translation>
    </message>
    <message>
        <source>Unsupported image format %1 (&apos;%2&apos;)</source>
        <translation>Nicht unterstütztes Bildformat %1 („%2“)</translation>
    </message>
    <message>
        <source>Images (%1)</source>
        <translation>Bilder (%1)</translation>
    </message>
    <message>
        <source>Saving &apos;%1&apos; was cancelled</source>
        <translation>Das Speichern von „%1“ wurde abgebrochen</translation>
    </message>
    <message>
        <source>Unsupported image format %1</source>
        <translation>Nicht unterstütztes Bildformat %1</translation>
    </message>
    <message>
        <source>Loading was cancelled</source>
        <translation>Das Laden wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot read %1 data</source>
        <translation>%1-Daten können nicht gelesen werden</translation>
    </message>
    <message>
        <source>Image rescaling...</source>
        <translation>Bild wird skaliert...</translation>
    </message>
    <message>
        <source>Image transformation...</source>
        <translation>Bild wird transformiert...</translation>
    </message>
    <message>
        <source>not enough memory or disk</source>
        <translation>nicht genügend Arbeits- oder Plattenspeicher</translation>
    </message>
</context>
<context>
    <name>TwImageReader</name>
    <message>
        <source>Image size %1 x %2 is too large</source>
        <translation>Die Bildgröße %1 x %2 ist zu groß</translation>
    </message>
    <message>
        <source>Loading %1 &apos;%2&apos;</source>
        <translation>%1 „%2“ wird geladen</translation>
    </message>
    <message>
        <source>Cannot open &apos;%1&apos;: %2</source>
        <translation>„%1“ kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Loading &apos;%1&apos; was cancelled</source>
        <translation>Das Laden von „%1“ wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Cannot read %1 file &apos;%2&apos;</source>
        <translation>%1-Datei „%2“ kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Saving %1 &apos;%2&apos;</source>
        <translation>%1 „%2“ wird gespeichert</translation>
    </message>
    <message>
        <source>Saving &apos;%1&apos; was cancelled</source>
        <translation>Das Speichern von „%1“ wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot write %1 file &apos;%2&apos;</source>
        <translation>%1-Datei „%2“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Nothing to read from</source>
        <translation>Es gibt nichts zu lesen</translation>
    </message>
    <message>
        <source>Raw pixel files can only be read from a file or a memory buffer</source>
        <translation>Rohe Pixeldateien können nur aus einer Datei oder einem Speicherpuffer gelesen werden</translation>
    </message>
    <message>
        <source>A raw pixel file needs its size in the options &quot;width&quot; and &quot;height&quot;</source>
        <translation>Eine rohe Pixeldatei braucht ihre Größe in den Optionen „width“ und „height“</translation>
    </message>
    <message>
        <source>A file of %1 bytes fits no pixel layout of %2 x %3 pixels (3 or 4 samples of 1, 2 or 4 bytes a pixel)</source>
        <translation>Eine Datei von %1 Byte passt zu keinem Pixelaufbau von %2 x %3 Pixeln (3 oder 4 Werte zu 1, 2 oder 4 Byte je Pixel)</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Nicht genügend Speicher</translation>
    </message>
    <message>
        <source>Reading was cancelled</source>
        <translation>Das Lesen wurde abgebrochen</translation>
    </message>
    <message>
        <source>Not enough memory or disk space for the picture</source>
        <translation>Nicht genügend Arbeits- oder Plattenspeicher für das Bild</translation>
    </message>
    <message>
        <source>Rows from %1 cannot be read</source>
        <translation>Zeilen ab %1 können nicht gelesen werden</translation>
    </message>
    <message>
        <source>Cannot read row %1: %2</source>
        <translation>Zeile %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file ends in row %1 after %2 of %3 bytes</source>
        <translation>Die Datei endet in Zeile %1 nach %2 von %3 Byte</translation>
    </message>
    <message>
        <source>There is no picture to write</source>
        <translation>Es gibt kein Bild zum Schreiben</translation>
    </message>
    <message>
        <source>Writing was cancelled</source>
        <translation>Das Schreiben wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot write the raw pixel file: %1</source>
        <translation>Die rohe Pixeldatei kann nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>TwImageReaderWriterTiff</name>
    <message>
        <source>no further details</source>
        <translation>keine weiteren Angaben</translation>
    </message>
    <message>
        <source>TIFF files need a device that can seek</source>
        <translation>TIFF-Dateien brauchen ein Gerät mit wahlfreiem Zugriff</translation>
    </message>
    <message>
        <source>Not enough memory to open a TIFF file</source>
        <translation>Nicht genügend Speicher, um eine TIFF-Datei zu öffnen</translation>
    </message>
    <message>
        <source>Not a readable TIFF file: %1</source>
        <translation>Keine lesbare TIFF-Datei: %1</translation>
    </message>
    <message>
        <source>TIFF files with %1-bit samples of sample format %2 are not supported</source>
        <translation>TIFF-Dateien mit %1-Bit-Werten im Werteformat %2 werden nicht unterstützt</translation>
    </message>
    <message>
        <source>Unsupported kind of TIFF file: %1</source>
        <translation>Nicht unterstützte Art von TIFF-Datei: %1</translation>
    </message>
    <message>
        <source>The TIFF file holds an empty picture of %1 x %2 pixels</source>
        <translation>Die TIFF-Datei enthält ein leeres Bild von %1 x %2 Pixeln</translation>
    </message>
    <message>
        <source>Not enough memory for a picture of %1 x %2 pixels</source>
        <translation>Nicht genügend Speicher für ein Bild von %1 x %2 Pixeln</translation>
    </message>
    <message>
        <source>Cannot allocate %1 bytes for reading the TIFF file</source>
        <translation>%1 Byte zum Lesen der TIFF-Datei können nicht belegt werden</translation>
    </message>
    <message>
        <source>The TIFF file describes no usable pixel data: %1</source>
        <translation>Die TIFF-Datei beschreibt keine verwendbaren Pixeldaten: %1</translation>
    </message>
    <message>
        <source>The TIFF file&apos;s list of %1 is damaged: %2</source>
        <translation>Die Liste der %1 in der TIFF-Datei ist beschädigt: %2</translation>
    </message>
    <message>
        <source>tiles</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>strips</source>
        <translation>Streifen</translation>
    </message>
    <message>
        <source>The data of %1 %2 lies beyond the end of the TIFF file (%3 bytes)</source>
        <translation>Die Daten von %1 %2 liegen hinter dem Ende der TIFF-Datei (%3 Byte)</translation>
    </message>
    <message>
        <source>tile</source>
        <translation>Kachel</translation>
    </message>
    <message>
        <source>strip</source>
        <translation>Streifen</translation>
    </message>
    <message>
        <source>The TIFF file claims %1 bytes of pixels but holds only %2 bytes of data</source>
        <translation>Die TIFF-Datei gibt %1 Byte Pixel an, enthält aber nur %2 Byte Daten</translation>
    </message>
    <message>
        <source>Cannot read the TIFF file</source>
        <translation>Die TIFF-Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The TIFF file is closed</source>
        <translation>Die TIFF-Datei ist geschlossen</translation>
    </message>
    <message>
        <source>Row %1 lies outside the TIFF picture</source>
        <translation>Zeile %1 liegt außerhalb des TIFF-Bildes</translation>
    </message>
    <message>
        <source>Cannot read row %1 of the TIFF file: %2</source>
        <translation>Zeile %1 der TIFF-Datei kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Reading was cancelled</source>
        <translation>Das Lesen wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot read the tile at (%1, %2) of the TIFF file: %3</source>
        <translation>Die Kachel bei (%1, %2) der TIFF-Datei kann nicht gelesen werden: %3</translation>
    </message>
    <message>
        <source>Cannot convert the TIFF file: %1</source>
        <translation>Die TIFF-Datei kann nicht umgewandelt werden: %1</translation>
    </message>
    <message>
        <source>Cannot allocate %1 bytes for converting the TIFF file</source>
        <translation>%1 Byte zum Umwandeln der TIFF-Datei können nicht belegt werden</translation>
    </message>
    <message>
        <source>A picture of %1 x %2 pixels cannot be written as TIFF</source>
        <translation>Ein Bild von %1 x %2 Pixeln kann nicht als TIFF geschrieben werden</translation>
    </message>
    <message>
        <source>The picture holds no data to write</source>
        <translation>Das Bild enthält keine Daten zum Schreiben</translation>
    </message>
    <message>
        <source>Cannot start the TIFF file: %1</source>
        <translation>Die TIFF-Datei kann nicht begonnen werden: %1</translation>
    </message>
    <message>
        <source>Cannot allocate %1 bytes for writing the TIFF file</source>
        <translation>%1 Byte zum Schreiben der TIFF-Datei können nicht belegt werden</translation>
    </message>
    <message>
        <source>Cannot describe the picture to the TIFF library: %1</source>
        <translation>Das Bild kann der TIFF-Bibliothek nicht beschrieben werden: %1</translation>
    </message>
    <message>
        <source>Writing was cancelled</source>
        <translation>Das Schreiben wurde abgebrochen</translation>
    </message>
    <message>
        <source>Cannot write row %1 of the TIFF file: %2</source>
        <translation>Zeile %1 der TIFF-Datei kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot finish the TIFF file: %1</source>
        <translation>Die TIFF-Datei kann nicht abgeschlossen werden: %1</translation>
    </message>
</context>
<context>
    <name>TwMessageBox</name>
    <message>
        <source>Do not warn again</source>
        <translation>Nicht mehr warnen</translation>
    </message>
</context>
<context>
    <name>TwObjectProject</name>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Die Datei „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a file.</source>
        <translation>„%1“ ist keine Datei.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is too large for an Orbicam project.</source>
        <translation>Die Datei „%1“ ist zu groß für ein Orbicam-Projekt.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read.</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Orbicam file can&apos;t be opened!</source>
        <translation>Die Orbicam-Datei kann nicht geöffnet werden!</translation>
    </message>
</context>
<context>
    <name>TwPictureProbe</name>
    <message>
        <source>No readable JPEG header of a colour picture</source>
        <translation>Kein lesbarer JPEG-Kopf eines Farbbildes</translation>
    </message>
    <message>
        <source>No complete PNG header</source>
        <translation>Kein vollständiger PNG-Kopf</translation>
    </message>
    <message>
        <source>The PNG header gives no picture size</source>
        <translation>Der PNG-Kopf nennt keine Bildgröße</translation>
    </message>
    <message>
        <source>Greyscale PNG files are not supported</source>
        <translation>PNG-Dateien in Graustufen werden nicht unterstützt</translation>
    </message>
    <message>
        <source>Unsupported image format %1</source>
        <translation>Nicht unterstütztes Bildformat %1</translation>
    </message>
    <message>
        <source>No readable %1 header</source>
        <translation>Kein lesbarer %1-Kopf</translation>
    </message>
    <message>
        <source>No picture of a format the program opens</source>
        <translation>Kein Bild in einem Format, das das Programm öffnet</translation>
    </message>
    <message>
        <source>Cannot read %1 data</source>
        <translation>%1-Daten können nicht gelesen werden</translation>
    </message>
    <message>
        <source>Reading was cancelled</source>
        <translation>Das Lesen wurde abgebrochen</translation>
    </message>
    <message>
        <source>No regular file</source>
        <translation>Keine reguläre Datei</translation>
    </message>
    <message>
        <source>The file has %1 bytes; files of more than %2 bytes are not copied</source>
        <translation>Die Datei hat %1 Bytes; Dateien mit mehr als %2 Bytes werden nicht kopiert</translation>
    </message>
    <message>
        <source>The file changed while it was read</source>
        <translation>Die Datei wurde geändert, während sie gelesen wurde</translation>
    </message>
</context>
<context>
    <name>TwProgressDialog</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>TwResolvedPath</name>
    <message>
        <source>the symbolic link &quot;%1&quot; is part of a loop</source>
        <translation>die symbolische Verknüpfung „%1“ ist Teil einer Schleife</translation>
    </message>
    <message>
        <source>more than %1 symbolic links lead to it, more than the system follows in one path</source>
        <translation>mehr als %1 symbolische Verknüpfungen führen dorthin, mehr als das System in einem Pfad verfolgt</translation>
    </message>
</context>
<context>
    <name>TwSafeXml</name>
    <message>
        <source>There is not enough memory to read the document.</source>
        <translation>Es ist nicht genügend Speicher vorhanden, um das Dokument zu lesen.</translation>
    </message>
    <message>
        <source>The document declares a document type or entities, which is not allowed.</source>
        <translation>Das Dokument deklariert einen Dokumenttyp oder Entitäten, was nicht erlaubt ist.</translation>
    </message>
    <message>
        <source>The document refers to an entity, which is not allowed.</source>
        <translation>Das Dokument verweist auf eine Entität, was nicht erlaubt ist.</translation>
    </message>
    <message>
        <source>Elements are nested more than %1 levels deep.</source>
        <translation>Elemente sind mehr als %1 Ebenen tief verschachtelt.</translation>
    </message>
    <message>
        <source>The document has more than %1 elements, attributes and texts.</source>
        <translation>Das Dokument hat mehr als %1 Elemente, Attribute und Texte.</translation>
    </message>
    <message>
        <source>Written back with its indentation the document would be longer than %1 characters; it is nested too deeply for its size.</source>
        <translation>Mit Einrückung zurückgeschrieben wäre das Dokument länger als %1 Zeichen; es ist für seine Größe zu tief verschachtelt.</translation>
    </message>
    <message>
        <source>The document is larger than %1 bytes.</source>
        <translation>Das Dokument ist größer als %1 Byte.</translation>
    </message>
    <message>
        <source>The document is longer than %1 characters.</source>
        <translation>Das Dokument ist länger als %1 Zeichen.</translation>
    </message>
</context>
<context>
    <name>TwScriptHost</name>
    <message>
        <source>The script was stopped after %1 ms.</source>
        <translation>Das Skript wurde nach %1 ms angehalten.</translation>
    </message>
    <message>
        <source>The script %1 was stopped after %2 ms.</source>
        <translation>Das Skript %1 wurde nach %2 ms angehalten.</translation>
    </message>
    <message>
        <source>Error in %1, line %2: %3</source>
        <translation>Fehler in %1, Zeile %2: %3</translation>
    </message>
    <message>
        <source>The script %1 cannot be run: %2</source>
        <translation>Das Skript %1 kann nicht ausgeführt werden: %2</translation>
    </message>
    <message>
        <source>The script %1 did not stop.</source>
        <translation>Das Skript %1 hat nicht angehalten.</translation>
    </message>
</context>
<context>
    <name>TwTiledImage</name>
    <message>
        <source>Image size %1 x %2 is too large</source>
        <translation>Die Bildgröße %1 x %2 ist zu groß</translation>
    </message>
</context>
<context>
    <name>TwTurnTableView</name>
    <message>
        <source>Capture progress</source>
        <translation>Aufnahmefortschritt</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>TwTurntableSequence</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Quick Shoot</source>
        <translation>Schnellaufnahme</translation>
    </message>
    <message>
        <source>Capturing Image (%1/%2)</source>
        <translation>Bild wird aufgenommen (%1/%2)</translation>
    </message>
    <message>
        <source>Download Image (%1/%2)</source>
        <translation>Bild wird übertragen (%1/%2)</translation>
    </message>
    <message>
        <source>Capture Pause</source>
        <translation>Pause nach der Aufnahme</translation>
    </message>
    <message>
        <source>Moving (%1/%2)</source>
        <translation>Drehteller fährt (%1/%2)</translation>
    </message>
    <message>
        <source>Move Pause</source>
        <translation>Pause nach der Drehung</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Aborted</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>State: %1</source>
        <translation>Zustand: %1</translation>
    </message>
    <message>
        <source>No watched folder: choose the folder to watch for pictures first.</source>
        <translation>Kein überwachter Ordner: Wählen Sie zuerst den Ordner, in dem die Bilder ankommen.</translation>
    </message>
    <message>
        <source>The watched folder &apos;%1&apos; does not exist.</source>
        <translation>Der überwachte Ordner &apos;%1&apos; existiert nicht.</translation>
    </message>
    <message>
        <source>No image path: choose the folder for the pictures first.</source>
        <translation>Kein Bildpfad: Wählen Sie zuerst den Ordner für die Bilder.</translation>
    </message>
    <message>
        <source>No turn table</source>
        <translation>Kein Drehteller</translation>
    </message>
    <message>
        <source>No camera</source>
        <translation>Keine Kamera</translation>
    </message>
    <message>
        <source>Error triggering camera</source>
        <translation>Fehler beim Auslösen der Kamera</translation>
    </message>
    <message>
        <source>Unable to trigger the camera from the turntable</source>
        <translation>Die Kamera kann nicht über den Drehteller ausgelöst werden</translation>
    </message>
    <message>
        <source>Error while triggering camera from the turntable</source>
        <translation>Fehler beim Auslösen der Kamera über den Drehteller</translation>
    </message>
    <message>
        <source>Please trigger the camera.</source>
        <translation>Bitte lösen Sie die Kamera aus.</translation>
    </message>
    <message>
        <source>Could not move table</source>
        <translation>Der Drehteller konnte nicht bewegt werden</translation>
    </message>
    <message>
        <source>The image (%1/%2/%3) is not part of the captured rows and states.</source>
        <translation>Das Bild (%1/%2/%3) gehört nicht zu den aufgenommenen Reihen und Zuständen.</translation>
    </message>
    <message>
        <source>Unable to activate quick shoot.</source>
        <translation>Die Schnellaufnahme kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Interleaved download (%1/%2)</source>
        <translation>Übertragung im Hintergrund (%1/%2)</translation>
    </message>
    <message>
        <source>No current image!</source>
        <translation>Kein aktuelles Bild!</translation>
    </message>
    <message>
        <source>The rename pattern gives no file name for the image (%1/%2/%3).</source>
        <translation>Das Umbenennungsmuster ergibt keinen Dateinamen für das Bild (%1/%2/%3).</translation>
    </message>
    <message>
        <source>&apos;%1&apos; belongs to another image; the picture is stored as &apos;%2&apos;.</source>
        <translation>&apos;%1&apos; gehört zu einem anderen Bild; die Aufnahme wird als &apos;%2&apos; gespeichert.</translation>
    </message>
    <message>
        <source>The image (%1/%2/%3) has no file name to replace.</source>
        <translation>Das Bild (%1/%2/%3) hat keinen Dateinamen, der ersetzt werden könnte.</translation>
    </message>
    <message>
        <source>The picture has no file name; it is stored as &apos;%1&apos;.</source>
        <translation>Die Aufnahme hat keinen Dateinamen; sie wird als &apos;%1&apos; gespeichert.</translation>
    </message>
    <message>
        <source>The file name &apos;%1&apos; lies outside the download folder &apos;%2&apos;.</source>
        <translation>Der Dateiname &apos;%1&apos; liegt außerhalb des Zielordners &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is not stored: the capture was aborted.</source>
        <translation>Die Aufnahme &apos;%1&apos; wird nicht gespeichert: Die Aufnahmeserie wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The camera delivered the picture &apos;%1&apos; without data; nothing is stored.</source>
        <translation>Die Kamera hat die Aufnahme &apos;%1&apos; ohne Daten geliefert; es wird nichts gespeichert.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is not stored: every image of the capture has its picture.</source>
        <translation>Die Aufnahme &apos;%1&apos; wird nicht gespeichert: Jedes Bild der Aufnahmeserie hat schon seine Aufnahme.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is not stored: the capture did not wait for a picture.</source>
        <translation>Die Aufnahme &apos;%1&apos; wird nicht gespeichert: Die Aufnahmeserie hat keine Aufnahme erwartet.</translation>
    </message>
    <message>
        <source>Writing (%2/%3) file &apos;%1&apos;</source>
        <translation>Schreibe (%2/%3) Datei &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Error writing &apos;%1&apos;</source>
        <translation>Fehler beim Schreiben von &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; cannot be created.</source>
        <translation>Der Ordner &apos;%1&apos; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was saved again under the name of a picture the capture took; it stays that picture and is not taken as a new one.</source>
        <translation>Die Datei &apos;%1&apos; wurde unter dem Namen eines Bildes, das die Aufnahme übernommen hat, erneut gespeichert; sie bleibt dieses Bild und wird nicht als neues übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was saved again under the name of a file the capture passed over; it is not taken either.</source>
        <translation>Die Datei &apos;%1&apos; wurde unter dem Namen einer Datei, die die Aufnahme übergangen hat, erneut gespeichert; auch sie wird nicht übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is a picture the capture took, come back; it is not taken again.</source>
        <translation>Die Datei &apos;%1&apos; ist ein Bild, das die Aufnahme schon übernommen hat, und ist zurückgekommen; sie wird nicht noch einmal übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is the picture the capture took as &apos;%2&apos;, come back; it is not taken again.</source>
        <translation>Die Datei &apos;%1&apos; ist das Bild, das die Aufnahme als &apos;%2&apos; übernommen hat, und ist zurückgekommen; sie wird nicht noch einmal übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was in the watched folder before the capture began; it is not taken.</source>
        <translation>Die Datei &apos;%1&apos; lag schon vor Beginn der Aufnahme im überwachten Ordner; sie wird nicht übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is another name of &apos;%2&apos;, which the capture knows already; it is not taken.</source>
        <translation>Die Datei &apos;%1&apos; ist ein weiterer Name von &apos;%2&apos;, die der Aufnahme schon bekannt ist; sie wird nicht übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; came while no capture run wants a picture; it is not taken.</source>
        <translation>Die Datei &apos;%1&apos; kam, während keine Aufnahme ein Bild erwartet; sie wird nicht übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was in the watched folder before the capture began; only its times or attributes changed since, nothing was written into it, so it is not taken.</source>
        <translation>Die Datei &apos;%1&apos; lag schon vor Beginn der Aufnahme im überwachten Ordner; seither änderten sich nur ihre Zeiten oder Attribute, hineingeschrieben wurde nichts, daher wird sie nicht übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was in the watched folder before the capture began; its times or attributes changed since, but its size and its first and last %2 KiB are what they were then, so it is not taken.</source>
        <translation>Die Datei &apos;%1&apos; lag schon vor Beginn der Aufnahme im überwachten Ordner; seither änderten sich ihre Zeiten oder Attribute, aber ihre Größe und ihre ersten und letzten %2 KiB sind wie damals, daher wird sie nicht übernommen.</translation>
    </message>
    <message>
        <source>Reading what the files that were in the watched folder before the capture hold (%1 still to read): the capture begins once they are read.</source>
        <translation>Der Inhalt der Dateien, die schon vor der Aufnahme im überwachten Ordner lagen, wird gelesen (noch %1): die Aufnahme beginnt, sobald er gelesen ist.</translation>
    </message>
    <message>
        <source>The files that were in the watched folder before the capture are read.</source>
        <translation>Die Dateien, die schon vor der Aufnahme im überwachten Ordner lagen, sind gelesen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; disappeared before it was complete.</source>
        <translation>Die Datei &apos;%1&apos; ist verschwunden, bevor sie vollständig war.</translation>
    </message>
    <message>
        <source>The watched folder &apos;%1&apos; cannot be read: %2. The capture looks at it again until it can.</source>
        <translation>Der überwachte Ordner &apos;%1&apos; kann nicht gelesen werden: %2. Die Aufnahme sieht ihn wieder an, bis er gelesen werden kann.</translation>
    </message>
    <message>
        <source>The watched folder &apos;%1&apos; can be read again.</source>
        <translation>Der überwachte Ordner &apos;%1&apos; kann wieder gelesen werden.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be read: %2</source>
        <translation>Die Datei &apos;%1&apos; kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; was copied but could not be removed.</source>
        <translation>Die Datei &apos;%1&apos; wurde kopiert, konnte aber nicht entfernt werden.</translation>
    </message>
    <message>
        <source>Error moving file &apos;%1&apos; to &apos;%2&apos;</source>
        <translation>Fehler beim Verschieben der Datei &apos;%1&apos; nach &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Error copying file &apos;%1&apos; to &apos;%2&apos;</source>
        <translation>Fehler beim Kopieren der Datei &apos;%1&apos; nach &apos;%2&apos;</translation>
    </message>
    <message>
        <source>The image (%1/%2/%3) cannot be reshot while a capture is running.</source>
        <translation>Das Bild (%1/%2/%3) kann nicht neu aufgenommen werden, während eine Aufnahme läuft.</translation>
    </message>
    <message>
        <source>The existing pictures are kept: the capture does not start.</source>
        <translation>Die vorhandenen Bilder bleiben erhalten: Die Aufnahme beginnt nicht.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is empty; it is not taken as a picture.</source>
        <translation>Die Datei &apos;%1&apos; ist leer; sie wird nicht als Bild übernommen.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is not a picture the program can read: %2</source>
        <translation>Die Datei &apos;%1&apos; ist kein Bild, das das Programm lesen kann: %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is there already and belongs to none of the project&apos;s images; it is kept, and the picture is stored as &apos;%2&apos;.</source>
        <translation>&apos;%1&apos; ist bereits vorhanden und gehört zu keinem Bild des Projekts; die Datei bleibt erhalten, und die Aufnahme wird als &apos;%2&apos; gespeichert.</translation>
    </message>
    <message>
        <source>The captured pictures stay where they are, under names of their own: the project&apos;s input is now Individual Images instead of an Image Sequence, so that saving keeps them.</source>
        <translation>Die Aufnahmen bleiben, wo sie sind, unter eigenen Namen: Die Eingabe des Projekts ist jetzt Einzelbilder statt Bildsequenz, damit das Speichern sie behält.</translation>
    </message>
    <message>
        <source>Error renaming file &apos;%1&apos; to &apos;%2&apos;</source>
        <translation>Fehler beim Umbenennen der Datei &apos;%1&apos; in &apos;%2&apos;</translation>
    </message>
    <message>
        <source>&apos;%1&apos; was renamed to &apos;%2&apos; in the watched folder; the picture stored from it is now &apos;%3&apos;.</source>
        <translation>&apos;%1&apos; wurde im überwachten Ordner in &apos;%2&apos; umbenannt; die daraus gespeicherte Aufnahme ist jetzt &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; and &apos;%2&apos; swapped names in the watched folder; so did the pictures stored from them, &apos;%3&apos; and &apos;%4&apos;.</source>
        <translation>&apos;%1&apos; und &apos;%2&apos; haben im überwachten Ordner ihre Namen getauscht; ebenso die daraus gespeicherten Aufnahmen &apos;%3&apos; und &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>Error swapping the names of the files &apos;%1&apos; and &apos;%2&apos;</source>
        <translation>Fehler beim Tauschen der Namen der Dateien &apos;%1&apos; und &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>TwWatchedFiles</name>
    <message>
        <source>it is no longer the folder the capture began to watch (a share unmounted, or the folder replaced)</source>
        <translation>es ist nicht mehr der Ordner, den die Aufnahme zu überwachen begann (eine Freigabe wurde ausgehängt oder der Ordner ersetzt)</translation>
    </message>
</context>
<context>
    <name>ZipArchive</name>
    <message>
        <source>Cannot open the archive %1: %2</source>
        <translation>Das Archiv %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The archive %1 is larger than %2 bytes.</source>
        <translation>Das Archiv %1 ist größer als %2 Byte.</translation>
    </message>
    <message>
        <source>Cannot read the archive %1: %2</source>
        <translation>Das Archiv %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The archive is larger than %1 bytes.</source>
        <translation>Das Archiv ist größer als %1 Byte.</translation>
    </message>
    <message>
        <source>The archive has no end record: it is not a ZIP archive, or it was cut short.</source>
        <translation>Dem Archiv fehlt der Endeintrag: es ist kein ZIP-Archiv oder es ist unvollständig.</translation>
    </message>
    <message>
        <source>ZIP64 archives are not supported.</source>
        <translation>ZIP64-Archive werden nicht unterstützt.</translation>
    </message>
    <message>
        <source>Archives split over several disks are not supported.</source>
        <translation>Über mehrere Datenträger verteilte Archive werden nicht unterstützt.</translation>
    </message>
    <message>
        <source>The central directory is cut short.</source>
        <translation>Das zentrale Verzeichnis ist unvollständig.</translation>
    </message>
    <message>
        <source>The central directory is damaged at entry %1.</source>
        <translation>Das zentrale Verzeichnis ist bei Eintrag %1 beschädigt.</translation>
    </message>
    <message>
        <source>The central directory is cut short at entry %1.</source>
        <translation>Das zentrale Verzeichnis bricht bei Eintrag %1 ab.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was left out: its name holds a NUL character.</source>
        <translation>Der Eintrag „%1“ wurde ausgelassen: sein Name enthält ein NUL-Zeichen.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was left out: its name leads outside the archive&apos;s folder.</source>
        <translation>Der Eintrag „%1“ wurde ausgelassen: sein Name führt aus dem Ordner des Archivs hinaus.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; is encrypted, which is not supported.</source>
        <translation>Der Eintrag „%1“ ist verschlüsselt, was nicht unterstützt wird.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; uses compression method %2, which is not supported.</source>
        <translation>Der Eintrag „%1“ verwendet die Komprimierungsmethode %2, die nicht unterstützt wird.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; is a ZIP64 entry, which is not supported.</source>
        <translation>Der Eintrag „%1“ ist ein ZIP64-Eintrag, was nicht unterstützt wird.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; is larger than %2 bytes.</source>
        <translation>Der Eintrag „%1“ ist größer als %2 Byte.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was left out: the archive holds more than %2 bytes.</source>
        <translation>Der Eintrag „%1“ wurde ausgelassen: das Archiv enthält mehr als %2 Byte.</translation>
    </message>
    <message>
        <source>The local header of the entry &quot;%1&quot; is missing.</source>
        <translation>Der lokale Kopf des Eintrags „%1“ fehlt.</translation>
    </message>
    <message>
        <source>The data of the entry &quot;%1&quot; is cut short.</source>
        <translation>Die Daten des Eintrags „%1“ sind unvollständig.</translation>
    </message>
    <message>
        <source>The stored entry &quot;%1&quot; has two different sizes.</source>
        <translation>Der gespeicherte Eintrag „%1“ hat zwei verschiedene Größen.</translation>
    </message>
    <message>
        <source>Cannot start inflating the entry &quot;%1&quot;.</source>
        <translation>Das Entpacken des Eintrags „%1“ kann nicht begonnen werden.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; inflates to more than its declared %2 bytes.</source>
        <translation>Der Eintrag „%1“ entpackt zu mehr als den angegebenen %2 Byte.</translation>
    </message>
    <message>
        <source>The compressed data of the entry &quot;%1&quot; is damaged.</source>
        <translation>Die komprimierten Daten des Eintrags „%1“ sind beschädigt.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; inflates to %2 bytes instead of %3.</source>
        <translation>Der Eintrag „%1“ entpackt zu %2 statt %3 Byte.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; has a wrong CRC-32.</source>
        <translation>Der Eintrag „%1“ hat eine falsche CRC-32.</translation>
    </message>
    <message>
        <source>A ZIP archive holds at most %1 entries, not %2.</source>
        <translation>Ein ZIP-Archiv fasst höchstens %1 Einträge, nicht %2.</translation>
    </message>
    <message>
        <source>The archive would be larger than 4 GB, which a ZIP archive without ZIP64 cannot hold.</source>
        <translation>Das Archiv würde größer als 4 GB, was ein ZIP-Archiv ohne ZIP64 nicht fassen kann.</translation>
    </message>
    <message>
        <source>The entry name &quot;%1&quot; is longer than %2 bytes.</source>
        <translation>Der Eintragsname „%1“ ist länger als %2 Byte.</translation>
    </message>
    <message>
        <source>Cannot write the archive: %1</source>
        <translation>Das Archiv kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The entry name &quot;%1&quot; leads outside the archive&apos;s folder.</source>
        <translation>Der Eintragsname „%1“ führt aus dem Ordner des Archivs hinaus.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: its name leads outside %2.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: sein Name führt aus %2 hinaus.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: it names no file.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: er nennt keine Datei.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: the symbolic link %2 does not lead to a folder inside %3.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: die symbolische Verknüpfung %2 führt nicht zu einem Ordner in %3.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: %2 is not a folder.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: %2 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: its path leads outside %2.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: sein Pfad führt aus %2 hinaus.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; was not written: %2 is a symbolic link.</source>
        <translation>Der Eintrag „%1“ wurde nicht geschrieben: %2 ist eine symbolische Verknüpfung.</translation>
    </message>
    <message>
        <source>The entry &quot;%1&quot; claims %2 bytes from %3 compressed bytes, more than %4 times as many.</source>
        <translation>Der Eintrag &quot;%1&quot; gibt %2 Bytes aus %3 komprimierten Bytes an, mehr als das %4-Fache.</translation>
    </message>
    <message>
        <source>Cannot read the archive: %1</source>
        <translation>Das Archiv kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The entries of the archive take %1 bytes inflated, more than the %2 bytes allowed.</source>
        <translation>Die Einträge des Archivs belegen entpackt %1 Byte, mehr als die erlaubten %2 Byte.</translation>
    </message>
</context>
</TS>
