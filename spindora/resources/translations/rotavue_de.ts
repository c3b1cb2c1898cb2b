<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ActionEditor</name>
    <message>
        <source>Unknown (%1)</source>
        <translation>Unbekannt (%1)</translation>
    </message>
    <message>
        <source>Action Settings</source>
        <translation>Aktionseinstellungen</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Quelle:</translation>
    </message>
    <message>
        <source>Action:</source>
        <translation>Aktion:</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Target:</source>
        <comment>goto url</comment>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Pan/Tilt/FoV:</source>
        <comment>goto next</comment>
        <translation>Schwenk/Neigung/Blickfeld:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Pan/Tilt/FoV:</source>
        <translation>Schwenk/Neigung/Blickfeld:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Offset X/Y:</source>
        <translation>Versatz X/Y:</translation>
    </message>
    <message>
        <source>Offset X/Y (/Limit X/Y):</source>
        <translation>Versatz X/Y (/Grenze X/Y):</translation>
    </message>
    <message>
        <source>Angle:</source>
        <translation>Winkel:</translation>
    </message>
    <message>
        <source>Scale X/Y:</source>
        <translation>Skalierung X/Y:</translation>
    </message>
    <message>
        <source>Alpha:</source>
        <translation>Alpha:</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Lautstärke:</translation>
    </message>
</context>
<context>
    <name>ActionsTable</name>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
</context>
<context>
    <name>AddGuideWidget</name>
    <message>
        <source>Add Guide.</source>
        <translation>Hilfslinie hinzufügen.</translation>
    </message>
    <message>
        <source>Add Guide</source>
        <translation>Hilfslinie hinzufügen</translation>
    </message>
</context>
<context>
    <name>AllParams</name>
    <message>
        <source>Crop</source>
        <translation>Beschneiden</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Tonwerte</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>Masks</source>
        <translation>Masken</translation>
    </message>
    <message>
        <source>Transform</source>
        <translation>Versatz</translation>
    </message>
    <message>
        <source>Enable %1</source>
        <translation>%1 einschalten</translation>
    </message>
</context>
<context>
    <name>BatchProcessing</name>
    <message>
        <source>The project &apos;%1&apos; could not be loaded: %2</source>
        <translation>Das Projekt „%1“ konnte nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>Number of images in the folder (%L1) doesn&apos;t match the number of images in the project (%L2)!</source>
        <translation>Die Anzahl der Bilder im Ordner (%L1) stimmt nicht mit der Anzahl der Bilder im Projekt (%L2) überein!</translation>
    </message>
    <message>
        <source>You need to provide a folder with images (%1)!</source>
        <translation>Sie müssen einen Ordner mit Bildern angeben (%1)!</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; cannot be read.</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The project file &apos;%1&apos; could not be written: %2</source>
        <translation>Die Projektdatei „%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The output &apos;%1&apos; could not be exported: %2</source>
        <translation>Die Ausgabe „%1“ konnte nicht exportiert werden: %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a QuickTime movie; converting movies is not available.</source>
        <translation>„%1“ ist ein QuickTime-Film; das Umwandeln von Filmen ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; needs a project given with -t.</source>
        <translation>„%1“ braucht ein mit -t angegebenes Projekt.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a project file: it holds a document of the kind &lt;%2&gt;.</source>
        <translation>„%1“ ist keine Projektdatei: Sie enthält ein Dokument der Art &lt;%2&gt;.</translation>
    </message>
    <message>
        <source>Frame %1 of the input movie cannot be read.</source>
        <translation>Bild %1 des Eingabefilms kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The project &apos;%1&apos; has no output to export.</source>
        <translation>Das Projekt „%1“ hat keine Ausgabe, die exportiert werden könnte.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>The option %1 needs a value.</source>
        <translation>Die Option %1 braucht einen Wert.</translation>
    </message>
    <message>
        <source>Unknown option: %1</source>
        <translation>Unbekannte Option: %1</translation>
    </message>
    <message>
        <source>The option %1 needs a project file.</source>
        <translation>Die Option %1 braucht eine Projektdatei.</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>Weitere Informationen mit „%1 --help“.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The option %1 needs the projects, pictures or folders to export.</source>
        <translation>Die Option %1 braucht die zu exportierenden Projekte, Bilder oder Ordner.</translation>
    </message>
    <message>
        <source>Usage: %1 [options] [files or folders]
       %1 -x [options] [-t project.rtvr] projects, pictures or folders

Opens object projects (.rtvr, .obp), skins (.twsk) and packages (.twpkg) in a window,
or with -x exports them without a window and ends.

Options:
  -x                    batch export: export every project given, or with -t
                        the project over each folder of pictures given
  -t PROJECT            the project whose settings a batch export of folders uses
  --askprocess          ask for the image processing before a batch export
  --askvp               ask for the viewing parameters before a batch export
  --askud               ask for the user data before a batch export
  --createprojectfile   save the project file before a batch export
  --nooutput            create no output in a batch export
  --quiet               show no progress in a batch export, only the failures
  --debug               write the debug log to ./rotavue.log
  -h, --help            show this help and end
  -v, --version         show the version and end

A folder given before -x stands for its pictures, movies and projects; after -x
it is the picture folder of the project given with -t. A batch export names each
page it writes on standard output and shows its progress and failures on standard
error. Its exit status is 0 only when every entry was exported, 1 when one failed,
and 2 for a command line that cannot be used.
</source>
        <translation>Aufruf: %1 [Optionen] [Dateien oder Ordner]
       %1 -x [Optionen] [-t projekt.rtvr] Projekte, Bilder oder Ordner

Öffnet Objektprojekte (.rtvr, .obp), Skins (.twsk) und Pakete (.twpkg) in einem Fenster,
oder exportiert sie mit -x ohne Fenster und endet.

Optionen:
  -x                    Stapelexport: jedes angegebene Projekt exportieren, oder mit -t
                        das Projekt über jeden angegebenen Bilderordner
  -t PROJEKT            das Projekt, dessen Einstellungen ein Stapelexport von Ordnern nutzt
  --askprocess          vor einem Stapelexport nach der Bildbearbeitung fragen
  --askvp               vor einem Stapelexport nach den Betrachtungsparametern fragen
  --askud               vor einem Stapelexport nach den Benutzerdaten fragen
  --createprojectfile   vor einem Stapelexport die Projektdatei speichern
  --nooutput            bei einem Stapelexport keine Ausgabe erzeugen
  --quiet               bei einem Stapelexport keinen Fortschritt zeigen, nur die Fehler
  --debug               das Debug-Protokoll nach ./rotavue.log schreiben
  -h, --help            diese Hilfe zeigen und enden
  -v, --version         die Version zeigen und enden

Ein vor -x angegebener Ordner steht für seine Bilder, Filme und Projekte; nach -x
ist er der Bilderordner des mit -t angegebenen Projekts. Ein Stapelexport nennt jede
geschriebene Seite auf der Standardausgabe und zeigt seinen Fortschritt und seine Fehler
auf der Standardfehlerausgabe. Sein Rückgabewert ist nur 0, wenn jeder Eintrag exportiert
wurde, 1, wenn einer fehlschlug, und 2 für eine unbrauchbare Befehlszeile.
</translation>
    </message>
    <message>
        <source>The window needs a display, and there is none (neither DISPLAY nor WAYLAND_DISPLAY is set). A batch export (-x) needs none.</source>
        <translation>Das Fenster braucht eine Anzeige, und es gibt keine (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt). Ein Stapelexport (-x) braucht keine.</translation>
    </message>
</context>
<context>
    <name>ConsoleProgress</name>
    <message>
        <source>Exporting %1</source>
        <translation>%1 wird exportiert</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>%1: error: %2</source>
        <translation>%1: Fehler: %2</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>%1: warning: %2</source>
        <translation>%1: Warnung: %2</translation>
    </message>
</context>
<context>
    <name>CreateElementUndoCommand</name>
    <message>
        <source>%1 %L2</source>
        <translation>%1 %L2</translation>
    </message>
</context>
<context>
    <name>CropParams</name>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Reset Crop.</source>
        <translation>Beschnitt zurücksetzen.</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beschneiden</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>Rotate Images:</source>
        <translation>Bilder drehen:</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Background color</source>
        <translation>Hintergrundfarbe</translation>
    </message>
    <message>
        <source>Pick a background color from the image.</source>
        <translation>Eine Hintergrundfarbe aus dem Bild aufnehmen.</translation>
    </message>
    <message>
        <source>transparent</source>
        <translation>transparent</translation>
    </message>
</context>
<context>
    <name>CurrentLanguage</name>
    <message>
        <source>LTR</source>
        <comment>Writing direction : LTR or RTL</comment>
        <translation>LTR</translation>
    </message>
    <message>
        <source>English</source>
        <comment>Name of the language in it&apos;s language</comment>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Translation by &lt;a href=&quot;https://www.spindora.example/&quot;&gt;Your Name&lt;/a&gt;</source>
        <comment>Put your name and link here. This will appear in the &apos;About&apos; dialog</comment>
        <translation>Übersetzung: &lt;a href=&quot;https://www.spindora.example/&quot;&gt;die Spindora-Entwickler&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>DialogImageProcessing</name>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Warning: You need to adjust the crop or use &lt;a href=&apos;autocrop&apos;&gt;auto-crop&lt;/a&gt; to cut off the background!</source>
        <translation>Warnung: Passen Sie den Ausschnitt an oder verwenden Sie &lt;a href=&apos;autocrop&apos;&gt;automatisch beschneiden&lt;/a&gt;, um den Hintergrund abzuschneiden!</translation>
    </message>
    <message>
        <source>Warning: Dewobble may not achieve accurate results. For better results, please adjust the dewobble parameters or &lt;a href=&apos;anchorimage&apos;&gt;pick another anchor image!&lt;/a&gt;</source>
        <translation>Warnung: Die Taumelkorrektur liefert möglicherweise keine genauen Ergebnisse. Für bessere Ergebnisse passen Sie die Parameter der Taumelkorrektur an oder &lt;a href=&apos;anchorimage&apos;&gt;wählen Sie ein anderes Ankerbild!&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Image Processing</source>
        <translation>Bildbearbeitung</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Werkzeuge</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Zoom 100%</source>
        <translation>Zoom 100%</translation>
    </message>
    <message>
        <source>Show Rulers</source>
        <translation>Lineale anzeigen</translation>
    </message>
    <message>
        <source>Display Mode</source>
        <translation>Anzeigemodus</translation>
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
        <source>C&amp;rop</source>
        <translation>&amp;Beschneiden</translation>
    </message>
    <message>
        <source>Crop the image.</source>
        <translation>Bild beschneiden.</translation>
    </message>
    <message>
        <source>&amp;Levels</source>
        <translation>&amp;Tonwerte</translation>
    </message>
    <message>
        <source>Adjust levels.</source>
        <translation>Tonwerte anpassen.</translation>
    </message>
    <message>
        <source>&amp;Sharpen</source>
        <translation>&amp;Schärfen</translation>
    </message>
    <message>
        <source>Sharpen image.</source>
        <translation>Bild schärfen.</translation>
    </message>
    <message>
        <source>&amp;Mask</source>
        <translation>&amp;Maske</translation>
    </message>
    <message>
        <source>Draw masks.</source>
        <translation>Masken zeichnen.</translation>
    </message>
    <message>
        <source>&amp;Transform</source>
        <translation>&amp;Versatz</translation>
    </message>
    <message>
        <source>Transform images.</source>
        <translation>Bilder verschieben.</translation>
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
        <source>Display Mode:</source>
        <translation>Anzeigemodus:</translation>
    </message>
    <message>
        <source>Zoom: </source>
        <translation>Zoom: </translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Crop Parameters</source>
        <translation>Beschnitt-Parameter</translation>
    </message>
    <message>
        <source>Levels Parameters</source>
        <translation>Tonwert-Parameter</translation>
    </message>
    <message>
        <source>Sharpen Parameters</source>
        <translation>Schärfe-Parameter</translation>
    </message>
    <message>
        <source>Mask Parameters</source>
        <translation>Masken-Parameter</translation>
    </message>
    <message>
        <source>Transform Parameters</source>
        <translation>Versatz-Parameter</translation>
    </message>
    <message>
        <source>Loading the picture</source>
        <translation>Das Bild wird geladen</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; cannot be shown: it is missing, unreadable or too large.</source>
        <translation>Das Bild &apos;%1&apos; kann nicht angezeigt werden: Es fehlt, ist nicht lesbar oder zu groß.</translation>
    </message>
    <message>
        <source>Loading the comparison pictures</source>
        <translation>Die Vergleichsbilder werden geladen</translation>
    </message>
    <message>
        <source>Change crop</source>
        <translation>Beschnitt ändern</translation>
    </message>
    <message>
        <source>Change Orientation</source>
        <translation>Ausrichtung ändern</translation>
    </message>
    <message>
        <source>Change background color</source>
        <translation>Hintergrundfarbe ändern</translation>
    </message>
    <message>
        <source>Change Mask Parameter</source>
        <translation>Maskenparameter ändern</translation>
    </message>
    <message>
        <source>Change Mask Color</source>
        <translation>Maskenfarbe ändern</translation>
    </message>
    <message>
        <source>Modify Mask Borders</source>
        <translation>Maskenränder ändern</translation>
    </message>
    <message>
        <source>Create Mask Polygon</source>
        <translation>Maskenpolygon erstellen</translation>
    </message>
    <message>
        <source>Delete Mask Polygon</source>
        <translation>Maskenpolygon löschen</translation>
    </message>
    <message>
        <source>Modify Mask Polygon</source>
        <translation>Maskenpolygon ändern</translation>
    </message>
    <message>
        <source>Copy mask to columns</source>
        <translation>Maske in die Spalten kopieren</translation>
    </message>
    <message>
        <source>Copy mask to rows</source>
        <translation>Maske in die Zeilen kopieren</translation>
    </message>
    <message>
        <source>Copy mask to states</source>
        <translation>Maske in die Zustände kopieren</translation>
    </message>
    <message>
        <source>Change levels</source>
        <translation>Tonwerte ändern</translation>
    </message>
    <message>
        <source>Change temperature/tint</source>
        <translation>Farbtemperatur/Tönung ändern</translation>
    </message>
    <message>
        <source>Change sharpen</source>
        <translation>Schärfen ändern</translation>
    </message>
    <message>
        <source>Change individual transform</source>
        <translation>Einzelversatz ändern</translation>
    </message>
    <message>
        <source>Change dewobble anchor image</source>
        <translation>Ankerbild der Taumelkorrektur ändern</translation>
    </message>
    <message>
        <source>Change dewobble transform</source>
        <translation>Taumelkorrektur ändern</translation>
    </message>
    <message>
        <source>Loading the picture &apos;%1&apos; was cancelled.</source>
        <translation>Das Laden des Bildes &apos;%1&apos; wurde abgebrochen.</translation>
    </message>
</context>
<context>
    <name>DialogObjectConvert</name>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>%1 (.%2)</source>
        <translation>%1 (.%2)</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Compression factor (applies to JPEG only)</source>
        <translation>Kompressionsfaktor (nur für JPEG)</translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation>Bildqualität:</translation>
    </message>
    <message>
        <source>low</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>high</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>Pattern:</source>
        <translation>Muster:</translation>
    </message>
    <message>
        <source>Select Image Directory</source>
        <translation>Bildverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>Image Directory:</source>
        <translation>Bildverzeichnis:</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Create Project:</source>
        <translation>Projekt erstellen:</translation>
    </message>
    <message>
        <source>Project Name:</source>
        <translation>Projektname:</translation>
    </message>
    <message>
        <source>converted</source>
        <translation>konvertiert</translation>
    </message>
    <message>
        <source>Open new project after export:</source>
        <translation>Neues Projekt nach dem Export öffnen:</translation>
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
        <source>The pattern is a script expression; see the &lt;a href=&quot;%1&quot;&gt;documentation&lt;/a&gt; for its variables and functions.</source>
        <translation>Das Muster ist ein Skriptausdruck; seine Variablen und Funktionen beschreibt die &lt;a href=&quot;%1&quot;&gt;Dokumentation&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Save format as default</source>
        <translation>Format als Standard speichern</translation>
    </message>
    <message>
        <source>The project &quot;%1&quot; exists already. Do you want to replace it?</source>
        <translation>Das Projekt „%1“ existiert bereits. Möchten Sie es ersetzen?</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled: %n picture(s) were written, no project was written.</source>
        <translation>
            <numerusform>Abgebrochen: %n Bild wurde geschrieben, kein Projekt wurde geschrieben.</numerusform>
            <numerusform>Abgebrochen: %n Bilder wurden geschrieben, kein Projekt wurde geschrieben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) could not be written:</source>
        <translation>
            <numerusform>%n Bild konnte nicht geschrieben werden:</numerusform>
            <numerusform>%n Bilder konnten nicht geschrieben werden:</numerusform>
        </translation>
    </message>
    <message>
        <source>No project was written.</source>
        <translation>Es wurde kein Projekt geschrieben.</translation>
    </message>
    <message>
        <source>The new project could not be saved: %1</source>
        <translation>Das neue Projekt konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Column %1, Row %2, State %3</source>
        <translation>Spalte %1, Zeile %2, Zustand %3</translation>
    </message>
    <message>
        <source>Column %1, Row %2</source>
        <translation>Spalte %1, Zeile %2</translation>
    </message>
    <message>
        <source>The project has no pictures to convert.</source>
        <translation>Das Projekt hat keine Bilder zum Konvertieren.</translation>
    </message>
    <message>
        <source>Please enter a project name without &quot;/&quot;.</source>
        <translation>Bitte geben Sie einen Projektnamen ohne „/“ ein.</translation>
    </message>
    <message>
        <source>the new project</source>
        <translation>das neue Projekt</translation>
    </message>
    <message>
        <source>The pattern gives no name for %1: %2</source>
        <translation>Das Muster ergibt keinen Namen für %1: %2</translation>
    </message>
    <message>
        <source>The pattern gives an empty name for %1.</source>
        <translation>Das Muster ergibt einen leeren Namen für %1.</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; of %2 lies outside the target folder.</source>
        <translation>Der Name „%1“ von %2 liegt außerhalb des Zielordners.</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; of %2 is one of the project&apos;s own pictures.</source>
        <translation>Der Name „%1“ von %2 ist eines der Bilder des Projekts selbst.</translation>
    </message>
    <message>
        <source>The new project &quot;%1&quot; would replace one of the project&apos;s own files. Please enter another project name.</source>
        <translation>Das neue Projekt „%1“ würde eine der eigenen Dateien des Projekts ersetzen. Bitte geben Sie einen anderen Projektnamen ein.</translation>
    </message>
    <message>
        <source>%1 and %2 get the same name &quot;%3&quot;.</source>
        <translation>%1 und %2 erhalten denselben Namen „%3“.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be written: %2</source>
        <translation>In den Ordner „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>the picture cannot be loaded</source>
        <translation>das Bild kann nicht geladen werden</translation>
    </message>
    <message>
        <source>Pictures cannot be written in the format &quot;.%1&quot;.</source>
        <translation>Bilder können nicht im Format „.%1“ geschrieben werden.</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; of %2 ends in &quot;.%3&quot;, but the chosen format is %4 (.%5). Please change the pattern&apos;s suffix or the format.</source>
        <translation>Der Name „%1“ von %2 endet auf „.%3“, das gewählte Format ist aber %4 (.%5). Bitte ändern Sie die Endung im Muster oder das Format.</translation>
    </message>
    <message>
        <source>The pattern gives some names the suffix &quot;.%1&quot; and others none, so the new project could not find its pictures. Please end every name with the suffix.</source>
        <translation>Das Muster gibt einigen Namen die Endung „.%1“ und anderen keine, sodass das neue Projekt seine Bilder nicht finden könnte. Bitte lassen Sie jeden Namen auf diese Endung enden.</translation>
    </message>
    <message>
        <source>The new project&apos;s pattern cannot be made from this pattern. Please end the pattern with + &apos;.%1&apos;.</source>
        <translation>Aus diesem Muster lässt sich das Muster des neuen Projekts nicht bilden. Bitte beenden Sie das Muster mit + &apos;.%1&apos;.</translation>
    </message>
</context>
<context>
    <name>DialogObjectHotspot</name>
    <message>
        <source>Point &amp;&amp; Polygon Hotspots</source>
        <translation>Punkt- &amp;&amp; Polygon-Hotspots</translation>
    </message>
    <message>
        <source>Area Hotspots</source>
        <translation>Flächen-Hotspots</translation>
    </message>
    <message>
        <source>Hotspot List</source>
        <translation>Hotspot-Liste</translation>
    </message>
    <message>
        <source>Hotspots</source>
        <translation>Hotspots</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Reuse Hotspots:</source>
        <translation>Hotspots wiederverwenden:</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>States</source>
        <translation>Zustände</translation>
    </message>
    <message>
        <source>Add hotspot:</source>
        <translation>Hotspot hinzufügen:</translation>
    </message>
    <message>
        <source>Add Point Hotspot (%1)</source>
        <translation>Punkt-Hotspot hinzufügen (%1)</translation>
    </message>
    <message>
        <source>Add Polygon Hotspot (%1)</source>
        <translation>Polygon-Hotspot hinzufügen (%1)</translation>
    </message>
    <message>
        <source>Show hints:</source>
        <translation>Hinweise zeigen:</translation>
    </message>
    <message>
        <source>columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>rows</source>
        <translation>Zeilen</translation>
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
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>Skin-ID:</source>
        <translation>Skin-ID:</translation>
    </message>
    <message>
        <source>Reuse in all columns</source>
        <translation>In allen Spalten verwenden</translation>
    </message>
    <message>
        <source>Reuse in all rows</source>
        <translation>In allen Zeilen verwenden</translation>
    </message>
    <message>
        <source>Reuse for state</source>
        <translation>Für den Zustand verwenden</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Delete hotspot</source>
        <translation>Hotspot löschen</translation>
    </message>
    <message>
        <source>Delete selected Hotspots (%1)</source>
        <translation>Ausgewählte Hotspots löschen (%1)</translation>
    </message>
    <message>
        <source>Delete Hotspot(s)</source>
        <translation>Hotspot(s) löschen</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Delete Hotspot</source>
        <translation>Hotspot löschen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The hotspot id must be unique and not empty!</source>
        <translation>Die Hotspot-ID muss eindeutig und darf nicht leer sein!</translation>
    </message>
    <message>
        <source>Hotspot</source>
        <translation>Hotspot</translation>
    </message>
    <message>
        <source>Add new Hotspot.</source>
        <translation>Neuen Hotspot hinzufügen.</translation>
    </message>
    <message>
        <source>Delete Hotspot.</source>
        <translation>Hotspot löschen.</translation>
    </message>
    <message>
        <source>Image:</source>
        <translation>Bild:</translation>
    </message>
    <message>
        <source>Tool:</source>
        <translation>Werkzeug:</translation>
    </message>
    <message>
        <source>Pen</source>
        <translation>Stift</translation>
    </message>
    <message>
        <source>Draw rectangle.</source>
        <translation>Rechteck zeichnen.</translation>
    </message>
    <message>
        <source>Draw rounded rectangle.</source>
        <translation>Abgerundetes Rechteck zeichnen.</translation>
    </message>
    <message>
        <source>Draw ellipse.</source>
        <translation>Ellipse zeichnen.</translation>
    </message>
    <message>
        <source>Draw polygon.</source>
        <translation>Polygon zeichnen.</translation>
    </message>
    <message>
        <source>Erase</source>
        <translation>Radieren</translation>
    </message>
    <message>
        <source>Zoom:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>1%</source>
        <translation>1 %</translation>
    </message>
    <message>
        <source>2%</source>
        <translation>2 %</translation>
    </message>
    <message>
        <source>5%</source>
        <translation>5 %</translation>
    </message>
    <message>
        <source>10%</source>
        <translation>10 %</translation>
    </message>
    <message>
        <source>15%</source>
        <translation>15 %</translation>
    </message>
    <message>
        <source>25%</source>
        <translation>25 %</translation>
    </message>
    <message>
        <source>33%</source>
        <translation>33 %</translation>
    </message>
    <message>
        <source>50%</source>
        <translation>50 %</translation>
    </message>
    <message>
        <source>66%</source>
        <translation>66 %</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>133%</source>
        <translation>133 %</translation>
    </message>
    <message>
        <source>200%</source>
        <translation>200 %</translation>
    </message>
    <message>
        <source>300%</source>
        <translation>300 %</translation>
    </message>
    <message>
        <source>400%</source>
        <translation>400 %</translation>
    </message>
    <message>
        <source>Area hotspot mask</source>
        <translation>Maske der Flächen-Hotspots</translation>
    </message>
    <message>
        <source>State %L1</source>
        <translation>Zustand %L1</translation>
    </message>
    <message>
        <source>Row %L1</source>
        <translation>Zeile %L1</translation>
    </message>
    <message>
        <source>Column %L1</source>
        <translation>Spalte %L1</translation>
    </message>
    <message>
        <source>all</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Hotspot Editor</source>
        <translation>Hotspot-Editor</translation>
    </message>
    <message>
        <source>Out of memory!</source>
        <translation>Nicht genügend Speicher!</translation>
    </message>
    <message>
        <source>The hotspot mask could not be saved:
%1</source>
        <translation>Die Hotspot-Maske konnte nicht gespeichert werden:
%1</translation>
    </message>
    <message>
        <source>Hotspot %1</source>
        <translation>Hotspot %1</translation>
    </message>
    <message>
        <source>There can be no more than 255 area hotspots: the masks hold one of 255 indices per pixel.</source>
        <translation>Es kann nicht mehr als 255 Flächen-Hotspots geben: Die Masken speichern einen von 255 Indizes je Pixel.</translation>
    </message>
    <message>
        <source>The hotspot could not be removed from these masks:
%1</source>
        <translation>Der Hotspot konnte aus diesen Masken nicht entfernt werden:
%1</translation>
    </message>
    <message>
        <source>Then double-click the picture to place it there.</source>
        <translation>Dann in das Bild doppelklicken, um ihn dort zu setzen.</translation>
    </message>
    <message>
        <source>Point hotspot: double-click to place it in this picture, drag its marker to move it.
Polygon hotspot: double-click to start a polygon, click to add corners, right-click to close it.</source>
        <translation>Punkt-Hotspot: Doppelklick setzt ihn in dieses Bild, Ziehen an seiner Markierung verschiebt ihn.
Polygon-Hotspot: Doppelklick beginnt ein Polygon, Klicks fügen Ecken hinzu, Rechtsklick schließt es.</translation>
    </message>
    <message>
        <source>Double-click the picture to place point hotspot %1 in this picture; where it is placed already, a double-click deselects it. Drag its marker to move it.</source>
        <translation>Doppelklicken Sie in das Bild, um den Punkt-Hotspot %1 in dieses Bild zu setzen; wo er schon gesetzt ist, hebt ein Doppelklick die Auswahl auf. Ziehen Sie seine Markierung, um ihn zu verschieben.</translation>
    </message>
    <message>
        <source>Double-click the picture to start a polygon of hotspot %1, click to add corners, and right-click or double-click to close it. Drag a corner to move it.</source>
        <translation>Doppelklicken Sie in das Bild, um ein Polygon des Hotspots %1 zu beginnen, klicken Sie, um Ecken hinzuzufügen, und schließen Sie es mit einem Rechts- oder Doppelklick. Ziehen Sie eine Ecke, um sie zu verschieben.</translation>
    </message>
    <message>
        <source>Choose a hotspot in the list or add one, then place it on the picture.</source>
        <translation>Wählen Sie einen Hotspot in der Liste oder fügen Sie einen hinzu, und setzen Sie ihn dann in das Bild.</translation>
    </message>
</context>
<context>
    <name>DialogObjectOutput</name>
    <message>
        <source>Window Width</source>
        <translation>Fensterbreite</translation>
    </message>
    <message>
        <source>x</source>
        <translation>x</translation>
    </message>
    <message>
        <source>Window Height</source>
        <translation>Fensterhöhe</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Keep aspect ratio</source>
        <translation>Seitenverhältnis beibehalten</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Output File:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Output File</source>
        <translation>Ausgabedatei</translation>
    </message>
    <message>
        <source>File (*.*)</source>
        <translation>Datei (*.*)</translation>
    </message>
    <message>
        <source>Enable HTML file</source>
        <translation>HTML-Datei erzeugen</translation>
    </message>
    <message>
        <source>Template:</source>
        <translation>Vorlage:</translation>
    </message>
    <message>
        <source>Template Parameters</source>
        <translation>Vorlagenparameter</translation>
    </message>
    <message>
        <source>Template Output</source>
        <translation>Vorlagenausgabe</translation>
    </message>
    <message>
        <source>HTML (.htm)</source>
        <translation>HTML (.htm)</translation>
    </message>
    <message>
        <source>HTML (.html)</source>
        <translation>HTML (.html)</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Template Output File</source>
        <translation>Ausgabedatei der Vorlage</translation>
    </message>
    <message>
        <source>Any (*.*)</source>
        <translation>Alle (*.*)</translation>
    </message>
    <message>
        <source>Files (%1)</source>
        <translation>Dateien (%1)</translation>
    </message>
    <message>
        <source>Open Skin</source>
        <translation>Skin öffnen</translation>
    </message>
    <message>
        <source>Tarnwell Skin (*.twsk)</source>
        <translation>Tarnwell-Skin (*.twsk)</translation>
    </message>
    <message>
        <source>Hotspot Text Box</source>
        <translation>Hotspot-Textfeld</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Word Wrap</source>
        <translation>Zeilenumbruch</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Hintergrund:</translation>
    </message>
    <message>
        <source>Visible:</source>
        <translation>Sichtbar:</translation>
    </message>
    <message>
        <source>Background visible</source>
        <translation>Hintergrund sichtbar</translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation>Hintergrundfarbe</translation>
    </message>
    <message>
        <source>Border:</source>
        <translation>Rahmen:</translation>
    </message>
    <message>
        <source>Border visible</source>
        <translation>Rahmen sichtbar</translation>
    </message>
    <message>
        <source>Border Color</source>
        <translation>Rahmenfarbe</translation>
    </message>
    <message>
        <source>Radius:</source>
        <translation>Radius:</translation>
    </message>
    <message>
        <source>Polygon Hotspots</source>
        <translation>Polygon-Hotspots</translation>
    </message>
    <message>
        <source>View Mode:</source>
        <translation>Anzeigemodus:</translation>
    </message>
    <message>
        <source>Background Color:</source>
        <translation>Hintergrundfarbe:</translation>
    </message>
    <message>
        <source>Border Color:</source>
        <translation>Rahmenfarbe:</translation>
    </message>
    <message>
        <source>Skin:</source>
        <translation>Skin:</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Bearbeiten...</translation>
    </message>
    <message>
        <source>File...</source>
        <translation>Datei...</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Grundeinstellungen</translation>
    </message>
    <message>
        <source>Level Tile Size:</source>
        <translation>Kachelgröße:</translation>
    </message>
    <message>
        <source>tiles/img%c_l%r_%y_%x.jpg</source>
        <translation>tiles/img%c_l%r_%y_%x.jpg</translation>
    </message>
    <message>
        <source>tiles_$n/img%c_l%r_%y_%x.jpg</source>
        <translation>tiles_$n/img%c_l%r_%y_%x.jpg</translation>
    </message>
    <message>
        <source>tiles/img_%C/l%L/%00Y_%00X.jpg</source>
        <translation>tiles/img_%C/l%L/%00Y_%00X.jpg</translation>
    </message>
    <message>
        <source>tiles/img_%c/l_%l/c_%x/tile_%y.jpg</source>
        <translation>tiles/img_%c/l_%l/c_%x/tile_%y.jpg</translation>
    </message>
    <message>
        <source>Filename:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Generate Files</source>
        <translation>Dateien erzeugen</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Enable zoom</source>
        <translation>Zoom aktivieren</translation>
    </message>
    <message>
        <source>Default:</source>
        <translation>Standard:</translation>
    </message>
    <message>
        <source>Maximum:</source>
        <translation>Maximum:</translation>
    </message>
    <message>
        <source>Center:</source>
        <translation>Mitte:</translation>
    </message>
    <message>
        <source>Move:</source>
        <translation>Verschieben:</translation>
    </message>
    <message>
        <source>Auto move mode</source>
        <translation>Automatisch verschieben</translation>
    </message>
    <message>
        <source>Auto Play</source>
        <translation>Automatisch abspielen</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Delay:</source>
        <translation>Verzögerung:</translation>
    </message>
    <message>
        <source>Mouse Wheel:</source>
        <translation>Mausrad:</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Umkehren</translation>
    </message>
</context>
<context>
    <name>DialogObjectOutputFlash</name>
    <message>
        <source>Adobe Flash (*.swf)</source>
        <translation>Adobe Flash (*.swf)</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Hotspots</source>
        <translation>Hotspots</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Multiresolution</source>
        <translation>Mehrfachauflösung</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>Flash Output</source>
        <translation>Flash-Ausgabe</translation>
    </message>
    <message>
        <source>Flash 8</source>
        <translation>Flash 8</translation>
    </message>
    <message>
        <source>Flash 9</source>
        <translation>Flash 9</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Image Settings</source>
        <translation>Bildeinstellungen</translation>
    </message>
    <message>
        <source>Image Width:</source>
        <translation>Bildbreite:</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>JPEG with Alpha</source>
        <translation>JPEG mit Alpha</translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation>Bildqualität:</translation>
    </message>
    <message>
        <source>Empty Images:</source>
        <translation>Leere Bilder:</translation>
    </message>
    <message>
        <source>Repeat previous image</source>
        <translation>Vorheriges Bild wiederholen</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Image Window Size:</source>
        <translation>Größe des Bildfensters:</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Stage Scaling:</source>
        <translation>Bühnenskalierung:</translation>
    </message>
    <message>
        <source>Image Scaling:</source>
        <translation>Bildskalierung:</translation>
    </message>
    <message>
        <source>Smoothing:</source>
        <translation>Glättung:</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Loading Text:</source>
        <translation>Ladetext:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Loading Text Color</source>
        <translation>Farbe des Ladetexts</translation>
    </message>
    <message>
        <source>Loading Bar:</source>
        <translation>Ladebalken:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Border:</source>
        <translation>Rahmen:</translation>
    </message>
    <message>
        <source>Loading Bar Border</source>
        <translation>Rahmen des Ladebalkens</translation>
    </message>
    <message>
        <source>Fill:</source>
        <translation>Füllung:</translation>
    </message>
    <message>
        <source>Loading Bar Fill</source>
        <translation>Füllung des Ladebalkens</translation>
    </message>
    <message>
        <source>Loading Image:</source>
        <translation>Ladebild:</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Anchor</source>
        <translation>Verankerung</translation>
    </message>
    <message>
        <source>Anchor:</source>
        <translation>Verankerung:</translation>
    </message>
    <message>
        <source>Skin/Controller</source>
        <translation>Skin/Controller</translation>
    </message>
    <message>
        <source>External Controller:</source>
        <translation>Externer Controller:</translation>
    </message>
    <message>
        <source>Alpha:</source>
        <translation>Alpha:</translation>
    </message>
    <message>
        <source>Controller anchor</source>
        <translation>Verankerung des Controllers</translation>
    </message>
    <message>
        <source>Download/Preview</source>
        <translation>Download/Vorschau</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Gray scale</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Sepia</source>
        <translation>Sepia</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Preview Quality:</source>
        <translation>Vorschauqualität:</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>1:</source>
        <translation>1:</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Sensitivity:</source>
        <translation>Empfindlichkeit:</translation>
    </message>
    <message>
        <source>Movement:</source>
        <translation>Bewegung:</translation>
    </message>
    <message>
        <source>Inertia</source>
        <translation>Trägheit</translation>
    </message>
    <message>
        <source>Mouse:</source>
        <translation>Maus:</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>Disable in browser</source>
        <translation>Im Browser deaktivieren</translation>
    </message>
    <message>
        <source>Keyboard:</source>
        <translation>Tastatur:</translation>
    </message>
    <message>
        <source>Local Security:</source>
        <translation>Lokale Sicherheit:</translation>
    </message>
    <message>
        <source>Allow network access</source>
        <translation>Netzwerkzugriff erlauben</translation>
    </message>
    <message>
        <source>Allow local file or network access if the SWF is loaded locally.</source>
        <translation>Zugriff auf lokale Dateien oder das Netzwerk erlauben, wenn die SWF-Datei lokal geladen wird.</translation>
    </message>
    <message>
        <source>Overlap:</source>
        <translation>Überlappung:</translation>
    </message>
    <message>
        <source>1 pixel overlap</source>
        <translation>1 Pixel Überlappung</translation>
    </message>
    <message>
        <source>Add one pixel overlap to tiles to avoid visible seams.</source>
        <translation>Kacheln um ein Pixel überlappen lassen, damit keine Nähte sichtbar werden.</translation>
    </message>
    <message>
        <source>Raw Image Memory:</source>
        <translation>Speicher für Rohbilder:</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Bitmap Memory:</source>
        <translation>Bitmap-Speicher:</translation>
    </message>
    <message>
        <source>Download Queue Size:</source>
        <translation>Größe der Download-Warteschlange:</translation>
    </message>
    <message>
        <source>Decode Queue Size:</source>
        <translation>Größe der Dekodier-Warteschlange:</translation>
    </message>
    <message>
        <source>Context Menu</source>
        <translation>Kontextmenü</translation>
    </message>
    <message>
        <source>Add &apos;Fullscreen&apos; item</source>
        <translation>Eintrag „Vollbild“ hinzufügen</translation>
    </message>
    <message>
        <source>Link Text:</source>
        <translation>Linktext:</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>Loading (Flash 8)</source>
        <translation>Laden (Flash 8)</translation>
    </message>
    <message>
        <source>Preloader Image</source>
        <translation>Bild des Ladebildschirms</translation>
    </message>
    <message>
        <source>Output File</source>
        <translation>Ausgabedatei</translation>
    </message>
</context>
<context>
    <name>DialogObjectOutputHtml</name>
    <message>
        <source>%1 Config File (*.xml)</source>
        <translation>%1-Konfigurationsdatei (*.xml)</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Multiresolution</source>
        <translation>Mehrfachauflösung</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>HTML5 Output</source>
        <translation>HTML5-Ausgabe</translation>
    </message>
    <message>
        <source>Image Settings</source>
        <translation>Bildeinstellungen</translation>
    </message>
    <message>
        <source>Image Width:</source>
        <translation>Bildbreite:</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation>Bildqualität:</translation>
    </message>
    <message>
        <source>Image Output Path:</source>
        <translation>Ausgabeordner der Bilder:</translation>
    </message>
    <message>
        <source>Directory for object images</source>
        <translation>Ordner für die Objektbilder</translation>
    </message>
    <message>
        <source>Preload:</source>
        <translation>Vorladen:</translation>
    </message>
    <message>
        <source>preload all images</source>
        <translation>alle Bilder vorladen</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Image Window Size:</source>
        <translation>Größe des Bildfensters:</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Hintergrund:</translation>
    </message>
    <message>
        <source>Visible:</source>
        <translation>Sichtbar:</translation>
    </message>
    <message>
        <source>Background visible</source>
        <translation>Hintergrund sichtbar</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation>Hintergrundfarbe</translation>
    </message>
    <message>
        <source>Image Scaling:</source>
        <translation>Bildskalierung:</translation>
    </message>
    <message>
        <source>Skin</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>Image Format:</source>
        <translation>Bildformat:</translation>
    </message>
    <message>
        <source>Convert SVG to PNG</source>
        <translation>SVG in PNG umwandeln</translation>
    </message>
    <message>
        <source>Directory for Skin images</source>
        <translation>Ordner für die Bilder des Skins</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Sensitivity:</source>
        <translation>Empfindlichkeit:</translation>
    </message>
    <message>
        <source>Movement:</source>
        <translation>Bewegung:</translation>
    </message>
    <message>
        <source>Inertia</source>
        <translation>Trägheit</translation>
    </message>
    <message>
        <source>Mouse:</source>
        <translation>Maus:</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>Double-click:</source>
        <translation>Doppelklick:</translation>
    </message>
    <message>
        <source>Toggle Fullscreen</source>
        <translation>Vollbild umschalten</translation>
    </message>
    <message>
        <source>Keyboard:</source>
        <translation>Tastatur:</translation>
    </message>
    <message>
        <source>Overlap:</source>
        <translation>Überlappung:</translation>
    </message>
    <message>
        <source>1 pixel overlap</source>
        <translation>1 Pixel Überlappung</translation>
    </message>
    <message>
        <source>Add one pixel overlap to tiles to avoid visible seams.</source>
        <translation>Kacheln um ein Pixel überlappen lassen, damit keine Nähte sichtbar werden.</translation>
    </message>
</context>
<context>
    <name>DialogObjectOutputQtvr</name>
    <message>
        <source>QuickTimeVR Movie (*.mov)</source>
        <translation>QuickTime-VR-Film (*.mov)</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>QuickTime Output</source>
        <translation>QuickTime-Ausgabe</translation>
    </message>
    <message>
        <source>Image Width:</source>
        <translation>Bildbreite:</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Image Quality</source>
        <translation>Bildqualität</translation>
    </message>
    <message>
        <source>Image Settings</source>
        <translation>Bildeinstellungen</translation>
    </message>
    <message>
        <source>Window Size:</source>
        <translation>Fenstergröße:</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>State %L1</source>
        <translation>Zustand %L1</translation>
    </message>
    <message>
        <source>Mouse Down State:</source>
        <translation>Zustand bei gedrückter Maustaste:</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Enable zoom</source>
        <translation>Zoom aktivieren</translation>
    </message>
    <message>
        <source>Default:</source>
        <translation>Standard:</translation>
    </message>
    <message>
        <source>Maximum:</source>
        <translation>Maximum:</translation>
    </message>
    <message>
        <source>Center:</source>
        <translation>Mitte:</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Auto Play</source>
        <translation>Automatisch abspielen</translation>
    </message>
    <message>
        <source>Output File</source>
        <translation>Ausgabedatei</translation>
    </message>
    <message>
        <source>QuickTime VR (*.mov)</source>
        <translation>QuickTime VR (*.mov)</translation>
    </message>
</context>
<context>
    <name>DialogObjectSettings</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Web Server</source>
        <translation>Webserver</translation>
    </message>
    <message>
        <source>Images/Skin Editor</source>
        <translation>Bilder/Skin-Editor</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Confirm overwrite</source>
        <translation>Überschreiben bestätigen</translation>
    </message>
    <message>
        <source>Output:</source>
        <translation>Ausgabe:</translation>
    </message>
    <message>
        <source>Create after setting parameters</source>
        <translation>Nach dem Einstellen der Parameter erstellen</translation>
    </message>
    <message>
        <source>Save TIFF files compressed</source>
        <translation>TIFF-Dateien komprimiert speichern</translation>
    </message>
    <message>
        <source>Check for updates every 7 days</source>
        <translation>Alle 7 Tage nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Updates:</source>
        <translation>Aktualisierungen:</translation>
    </message>
    <message>
        <source>Include beta versions</source>
        <translation>Beta-Versionen einbeziehen</translation>
    </message>
    <message>
        <source>Hide file toolbar</source>
        <translation>Datei-Werkzeugleiste ausblenden</translation>
    </message>
    <message>
        <source>Toolbar:</source>
        <translation>Werkzeugleiste:</translation>
    </message>
    <message>
        <source>Show debug messages in log window</source>
        <translation>Debug-Meldungen im Protokollfenster anzeigen</translation>
    </message>
    <message>
        <source>Capture:</source>
        <translation>Aufnahme:</translation>
    </message>
    <message>
        <source>Reset warnings</source>
        <translation>Warnungen zurücksetzen</translation>
    </message>
    <message>
        <source>Warning Dialogs:</source>
        <translation>Warndialoge:</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>Verzeichnisse</translation>
    </message>
    <message>
        <source>Select Default Skin Directory</source>
        <translation>Standard-Skinverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Select Default Controller Directory</source>
        <translation>Standard-Controllerverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Select Default Template Directory</source>
        <translation>Standard-Vorlagenverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Select Default Turntable Directory</source>
        <translation>Standard-Drehtellerverzeichnis auswählen</translation>
    </message>
    <message>
        <source>Skin Directory:</source>
        <translation>Skinverzeichnis:</translation>
    </message>
    <message>
        <source>Controller Directory:</source>
        <translation>Controllerverzeichnis:</translation>
    </message>
    <message>
        <source>Template Directory:</source>
        <translation>Vorlagenverzeichnis:</translation>
    </message>
    <message>
        <source>Turntable Directory:</source>
        <translation>Drehtellerverzeichnis:</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Default Folder:</source>
        <translation>Standardordner:</translation>
    </message>
    <message>
        <source>File Suffix:</source>
        <translation>Dateiendung:</translation>
    </message>
    <message>
        <source>Images/Skin Editor Settings</source>
        <translation>Einstellungen für Bilder/Skin-Editor</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Dreieck</translation>
    </message>
    <message>
        <source>Hermite</source>
        <translation>Hermite</translation>
    </message>
    <message>
        <source>Hanning</source>
        <translation>Hanning</translation>
    </message>
    <message>
        <source>Hamming</source>
        <translation>Hamming</translation>
    </message>
    <message>
        <source>Blackman</source>
        <translation>Blackman</translation>
    </message>
    <message>
        <source>Gaussian Blurry</source>
        <translation>Gauß weich</translation>
    </message>
    <message>
        <source>Gaussian Sharp</source>
        <translation>Gauß scharf</translation>
    </message>
    <message>
        <source>Quadardic</source>
        <translation>Quadratisch</translation>
    </message>
    <message>
        <source>Cubic</source>
        <translation>Kubisch</translation>
    </message>
    <message>
        <source>Catmull-Rom</source>
        <translation>Catmull-Rom</translation>
    </message>
    <message>
        <source>Mitchell</source>
        <translation>Mitchell</translation>
    </message>
    <message>
        <source>Lanczos2</source>
        <translation>Lanczos2</translation>
    </message>
    <message>
        <source>Lanczos3</source>
        <translation>Lanczos3</translation>
    </message>
    <message>
        <source>Blackman/Bessel</source>
        <translation>Blackman/Bessel</translation>
    </message>
    <message>
        <source>Blackman/sinc</source>
        <translation>Blackman/sinc</translation>
    </message>
    <message>
        <source>Interpolation Filter:</source>
        <translation>Interpolationsfilter:</translation>
    </message>
    <message>
        <source>A higher value gives you better quality in the preview windows but also requires more main memory.</source>
        <translation>Ein höherer Wert ergibt eine bessere Qualität in den Vorschaufenstern, braucht aber auch mehr Arbeitsspeicher.</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Preview Image Size:</source>
        <translation>Größe der Vorschaubilder:</translation>
    </message>
    <message>
        <source>Remember open properties panels</source>
        <translation>Geöffnete Eigenschaftsbereiche merken</translation>
    </message>
    <message>
        <source>Skin Editor:</source>
        <translation>Skin-Editor:</translation>
    </message>
    <message>
        <source>Integrated Web Server Settings</source>
        <translation>Einstellungen des integrierten Webservers</translation>
    </message>
    <message>
        <source>Use integrated web server</source>
        <translation>Integrierten Webserver verwenden</translation>
    </message>
    <message>
        <source>Open HTML Output:</source>
        <translation>HTML-Ausgabe öffnen:</translation>
    </message>
    <message>
        <source>Only local host</source>
        <translation>Nur lokaler Rechner</translation>
    </message>
    <message>
        <source>If selected, the web server listens only to the localhost address.</source>
        <translation>Wenn ausgewählt, lauscht der Webserver nur auf der Adresse des lokalen Rechners.</translation>
    </message>
    <message>
        <source>Network access:</source>
        <translation>Netzwerkzugriff:</translation>
    </message>
    <message>
        <source>Warning: the server listens on every address, so other machines on the network can read the registered folders and packages.</source>
        <translation>Warnung: Der Server lauscht auf allen Adressen, daher können andere Rechner im Netz die registrierten Ordner und Pakete lesen.</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>System Default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>You need to restart the application to enable the selected language.</source>
        <translation>Sie müssen die Anwendung neu starten, um die gewählte Sprache zu aktivieren.</translation>
    </message>
</context>
<context>
    <name>DialogObjectUserdata</name>
    <message>
        <source>User Data</source>
        <translation>Benutzerdaten</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Author:</source>
        <translation>Autor:</translation>
    </message>
    <message>
        <source>Date and Time:</source>
        <translation>Datum und Uhrzeit:</translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation>Copyright:</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Quelle:</translation>
    </message>
    <message>
        <source>Information:</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
</context>
<context>
    <name>DialogObjectViewingParameter</name>
    <message>
        <source>Control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Horizontal:</source>
        <translation>Horizontal:</translation>
    </message>
    <message>
        <source>wrap</source>
        <translation>umbrechen</translation>
    </message>
    <message>
        <source>reverse</source>
        <translation>umkehren</translation>
    </message>
    <message>
        <source>Vertical:</source>
        <translation>Vertikal:</translation>
    </message>
    <message>
        <source>Swap:</source>
        <translation>Tauschen:</translation>
    </message>
    <message>
        <source>horizontal/vertical</source>
        <translation>horizontal/vertikal</translation>
    </message>
    <message>
        <source>Default View</source>
        <translation>Startansicht</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>Column:</source>
        <translation>Spalte:</translation>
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
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset default view</source>
        <translation>Startansicht zurücksetzen</translation>
    </message>
    <message>
        <source>Go To</source>
        <translation>Gehe zu</translation>
    </message>
    <message>
        <source>Go to default view</source>
        <translation>Zur Startansicht gehen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Setzen</translation>
    </message>
    <message>
        <source>Apply current view as default view</source>
        <translation>Aktuelle Ansicht als Startansicht übernehmen</translation>
    </message>
    <message>
        <source>Object preview</source>
        <translation>Objektvorschau</translation>
    </message>
    <message>
        <source>Viewing Parameters</source>
        <translation>Betrachtungsparameter</translation>
    </message>
    <message>
        <source>Default view</source>
        <translation>Startansicht</translation>
    </message>
    <message>
        <source>Do you want to save the current view as the default view for the object movie?</source>
        <translation>Möchten Sie die aktuelle Ansicht als Startansicht des Objektfilms speichern?</translation>
    </message>
</context>
<context>
    <name>DialogSkin2</name>
    <message>
        <source>&amp;Select</source>
        <translation>Au&amp;swählen</translation>
    </message>
    <message>
        <source>Selecting cursor.</source>
        <translation>Auswahlzeiger.</translation>
    </message>
    <message>
        <source>C&amp;ontainer</source>
        <translation>C&amp;ontainer</translation>
    </message>
    <message>
        <source>Draw container.</source>
        <translation>Container zeichnen.</translation>
    </message>
    <message>
        <source>&amp;Rectangle</source>
        <translation>&amp;Rechteck</translation>
    </message>
    <message>
        <source>Draw rectangle.</source>
        <translation>Rechteck zeichnen.</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Draw text field.</source>
        <translation>Textfeld zeichnen.</translation>
    </message>
    <message>
        <source>&amp;Image</source>
        <translation>&amp;Bild</translation>
    </message>
    <message>
        <source>Add image.</source>
        <translation>Bild hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Button</source>
        <translation>Sch&amp;altfläche</translation>
    </message>
    <message>
        <source>Add button.</source>
        <translation>Schaltfläche hinzufügen.</translation>
    </message>
    <message>
        <source>SV&amp;G</source>
        <translation>SV&amp;G</translation>
    </message>
    <message>
        <source>Add Scalable Vector Graphics.</source>
        <translation>Skalierbare Vektorgrafik (SVG) hinzufügen.</translation>
    </message>
    <message>
        <source>SW&amp;F</source>
        <translation>SW&amp;F</translation>
    </message>
    <message>
        <source>Add Flash SWF element.</source>
        <translation>Flash-SWF-Element hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;External</source>
        <translation>&amp;Extern</translation>
    </message>
    <message>
        <source>Add external image or SWF.</source>
        <translation>Externes Bild oder SWF hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Hotspot</source>
        <translation>&amp;Hotspot</translation>
    </message>
    <message>
        <source>Add hotspot template.</source>
        <translation>Hotspot-Vorlage hinzufügen.</translation>
    </message>
    <message>
        <source>Top Edges</source>
        <translation>Obere Kanten</translation>
    </message>
    <message>
        <source>Vertical Centers</source>
        <translation>Vertikale Mitten</translation>
    </message>
    <message>
        <source>Bottom Edges</source>
        <translation>Untere Kanten</translation>
    </message>
    <message>
        <source>Left Edges</source>
        <translation>Linke Kanten</translation>
    </message>
    <message>
        <source>Horizontal Centers</source>
        <translation>Horizontale Mitten</translation>
    </message>
    <message>
        <source>Right Edges</source>
        <translation>Rechte Kanten</translation>
    </message>
    <message>
        <source>Tree</source>
        <translation>Baum</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>E&amp;lements</source>
        <translation>E&amp;lemente</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Create a new Skin.</source>
        <translation>Einen neuen Skin anlegen.</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Import Skin...</source>
        <translation>Skin importieren...</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save Skin</source>
        <translation>Skin speichern</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Export Skin as...</source>
        <translation>Skin exportieren als...</translation>
    </message>
    <message>
        <source>Recent Files</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <translation>Ctrl+X</translation>
    </message>
    <message>
        <source>Cut the current selection&apos;s contents to the clipboard.</source>
        <translation>Die Auswahl ausschneiden und in die Zwischenablage legen.</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>Copy the current selection&apos;s contents to the clipboard.</source>
        <translation>Die Auswahl in die Zwischenablage kopieren.</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Paste the clipboard&apos;s contents into the current selection.</source>
        <translation>Den Inhalt der Zwischenablage in die Auswahl einfügen.</translation>
    </message>
    <message>
        <source>Lock in Editor</source>
        <translation>Im Editor sperren</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>Lock/Unlock selected items in the editor.</source>
        <translation>Die gewählten Elemente im Editor sperren oder entsperren.</translation>
    </message>
    <message>
        <source>Align Elements</source>
        <translation>Elemente ausrichten</translation>
    </message>
    <message>
        <source>Distribute Elements</source>
        <translation>Elemente verteilen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Ctrl+A</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>Add Sound...</source>
        <translation>Klang hinzufügen...</translation>
    </message>
    <message>
        <source>Add Default Loading Bar</source>
        <translation>Standard-Ladebalken hinzufügen</translation>
    </message>
    <message>
        <source>Add the default loading bar to the current skin.</source>
        <translation>Dem Skin den Standard-Ladebalken hinzufügen.</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Snap to Grid</source>
        <translation>Am Raster ausrichten</translation>
    </message>
    <message>
        <source>Snap to Guides</source>
        <translation>An Hilfslinien ausrichten</translation>
    </message>
    <message>
        <source>Reattach Tree View</source>
        <translation>Baumansicht wieder andocken</translation>
    </message>
    <message>
        <source>Detach Tree View</source>
        <translation>Baumansicht abdocken</translation>
    </message>
    <message>
        <source>Reattach Properties View</source>
        <translation>Eigenschaften wieder andocken</translation>
    </message>
    <message>
        <source>Detach Properties View</source>
        <translation>Eigenschaften abdocken</translation>
    </message>
    <message>
        <source>Compact Tree View</source>
        <translation>Kompakte Baumansicht</translation>
    </message>
    <message>
        <source>Properties Solo Mode</source>
        <translation>Eigenschaften einzeln aufklappen</translation>
    </message>
    <message>
        <source>Show Actions</source>
        <translation>Aktionen zeigen</translation>
    </message>
    <message>
        <source>Show Modifiers</source>
        <translation>Modifikatoren zeigen</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Mouse over</source>
        <translation>Maus darüber</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Live Preview</source>
        <translation>Live-Vorschau</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Zoom:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>The state the canvas shows</source>
        <translation>Der Zustand, den die Zeichenfläche zeigt</translation>
    </message>
    <message>
        <source>Skin Editor</source>
        <translation>Skin-Editor</translation>
    </message>
    <message>
        <source>Unlock in Editor</source>
        <translation>Im Editor entsperren</translation>
    </message>
    <message>
        <source>Move Element &quot;%1&quot;</source>
        <translation>Element „%1“ verschieben</translation>
    </message>
    <message>
        <source>Move Elements</source>
        <translation>Elemente verschieben</translation>
    </message>
    <message>
        <source>Resize Element &quot;%1&quot;</source>
        <translation>Größe von Element „%1“ ändern</translation>
    </message>
    <message>
        <source>Resize Elements</source>
        <translation>Größe der Elemente ändern</translation>
    </message>
    <message>
        <source>Delete Element &quot;%1&quot;</source>
        <translation>Element „%1“ löschen</translation>
    </message>
    <message>
        <source>Delete Elements</source>
        <translation>Elemente löschen</translation>
    </message>
    <message>
        <source>Rearrange Element &quot;%1&quot;</source>
        <translation>Element „%1“ umordnen</translation>
    </message>
    <message>
        <source>Rearrange Elements</source>
        <translation>Elemente umordnen</translation>
    </message>
    <message>
        <source>Convert Image &quot;%1&quot; to Button</source>
        <translation>Bild „%1“ in Schaltfläche umwandeln</translation>
    </message>
    <message>
        <source>Convert Images to Buttons</source>
        <translation>Bilder in Schaltflächen umwandeln</translation>
    </message>
    <message>
        <source>Tarnwell Skin (*.twsk)</source>
        <translation>Tarnwell-Skin (*.twsk)</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Skin Editor: Unsaved changes</source>
        <translation>Skin-Editor: Ungespeicherte Änderungen</translation>
    </message>
    <message>
        <source>Save changes in the skin?</source>
        <translation>Änderungen am Skin speichern?</translation>
    </message>
    <message>
        <source>Open Skin</source>
        <translation>Skin öffnen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Error writing file &apos;%1&apos;. Is the file write protected?</source>
        <translation>Fehler beim Schreiben der Datei „%1“. Ist die Datei schreibgeschützt?</translation>
    </message>
    <message>
        <source>%1[*] - %2</source>
        <translation>%1[*] - %2</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Tree View</source>
        <translation>Baumansicht</translation>
    </message>
    <message>
        <source>Properties View</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Create Action</source>
        <translation>Aktion anlegen</translation>
    </message>
    <message>
        <source>Modify Action</source>
        <translation>Aktion ändern</translation>
    </message>
    <message>
        <source>Rearrange Action</source>
        <translation>Aktion verschieben</translation>
    </message>
    <message>
        <source>Delete Action</source>
        <translation>Aktion löschen</translation>
    </message>
    <message>
        <source>Create Modifier</source>
        <translation>Modifikator anlegen</translation>
    </message>
    <message>
        <source>Modify Modifier</source>
        <translation>Modifikator ändern</translation>
    </message>
    <message>
        <source>Rearrange Modifier</source>
        <translation>Modifikator verschieben</translation>
    </message>
    <message>
        <source>Delete Modifier</source>
        <translation>Modifikator löschen</translation>
    </message>
    <message>
        <source>Delete all Modifiers</source>
        <translation>Alle Modifikatoren löschen</translation>
    </message>
    <message>
        <source>Delete all Actions</source>
        <translation>Alle Aktionen löschen</translation>
    </message>
    <message>
        <source>Modify Skin Settings</source>
        <translation>Skin-Einstellungen ändern</translation>
    </message>
    <message>
        <source>Modify Element &quot;%1&quot;</source>
        <translation>Element „%1“ ändern</translation>
    </message>
    <message>
        <source>Modify Elements</source>
        <translation>Elemente ändern</translation>
    </message>
    <message>
        <source>Create Rectangle</source>
        <translation>Rechteck erstellen</translation>
    </message>
    <message>
        <source>Create Text Element</source>
        <translation>Textelement erstellen</translation>
    </message>
    <message>
        <source>Create External Element</source>
        <translation>Externes Element erstellen</translation>
    </message>
    <message>
        <source>Create Hotspot Template</source>
        <translation>Hotspot-Vorlage erstellen</translation>
    </message>
    <message>
        <source>Create Marker Element</source>
        <translation>Markierungselement erstellen</translation>
    </message>
    <message>
        <source>Create Container</source>
        <translation>Container erstellen</translation>
    </message>
    <message>
        <source>Import New Images</source>
        <translation>Neue Bilder importieren</translation>
    </message>
    <message>
        <source>Create Image Element</source>
        <translation>Bildelement erstellen</translation>
    </message>
    <message>
        <source>Create Image Elements</source>
        <translation>Bildelemente erstellen</translation>
    </message>
    <message>
        <source>Import New Buttons</source>
        <translation>Neue Schaltflächen importieren</translation>
    </message>
    <message>
        <source>Create Button</source>
        <translation>Schaltfläche erstellen</translation>
    </message>
    <message>
        <source>Create Buttons</source>
        <translation>Schaltflächen erstellen</translation>
    </message>
    <message>
        <source>Import SVG</source>
        <translation>SVG importieren</translation>
    </message>
    <message>
        <source>SVG Files (*.svg *.svgz)</source>
        <translation>SVG-Dateien (*.svg *.svgz)</translation>
    </message>
    <message>
        <source>Create SVG Element</source>
        <translation>SVG-Element erstellen</translation>
    </message>
    <message>
        <source>Create SVG Elements</source>
        <translation>SVG-Elemente erstellen</translation>
    </message>
    <message>
        <source>Import SWF</source>
        <translation>SWF importieren</translation>
    </message>
    <message>
        <source>SWF Files (*.swf)</source>
        <translation>SWF-Dateien (*.swf)</translation>
    </message>
    <message>
        <source>Create Flash Element</source>
        <translation>Flash-Element erstellen</translation>
    </message>
    <message>
        <source>Create Flash Elements</source>
        <translation>Flash-Elemente erstellen</translation>
    </message>
    <message>
        <source>Cut Elements</source>
        <translation>Elemente ausschneiden</translation>
    </message>
    <message>
        <source>Cut Element &quot;%1&quot;</source>
        <translation>Element &quot;%1&quot; ausschneiden</translation>
    </message>
    <message>
        <source>Paste Elements</source>
        <translation>Elemente einfügen</translation>
    </message>
    <message>
        <source>Paste Element &quot;%1&quot;</source>
        <translation>Element &quot;%1&quot; einfügen</translation>
    </message>
    <message>
        <source>Create Text Element via Paste</source>
        <translation>Textelement durch Einfügen erstellen</translation>
    </message>
    <message>
        <source>Add mp3 Sound</source>
        <translation>MP3-Sound hinzufügen</translation>
    </message>
    <message>
        <source>MP3 Sound (*.mp3)</source>
        <translation>MP3-Sound (*.mp3)</translation>
    </message>
    <message>
        <source>Add Sounds</source>
        <translation>Sounds hinzufügen</translation>
    </message>
    <message>
        <source>Add Sound</source>
        <translation>Sound hinzufügen</translation>
    </message>
    <message>
        <source>Delete Sound</source>
        <translation>Sound löschen</translation>
    </message>
    <message>
        <source>Modify Sound</source>
        <translation>Sound ändern</translation>
    </message>
    <message>
        <source>Create SWF Element</source>
        <translation>SWF-Element erstellen</translation>
    </message>
    <message>
        <source>&lt;b&gt;Loading...$p%&lt;/b&gt;</source>
        <translation>&lt;b&gt;Lade...$p%&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Cut Action</source>
        <translation>Aktion ausschneiden</translation>
    </message>
    <message>
        <source>Cut Actions</source>
        <translation>Aktionen ausschneiden</translation>
    </message>
    <message>
        <source>Cut Modifier</source>
        <translation>Modifikator ausschneiden</translation>
    </message>
    <message>
        <source>Cut Modifiers</source>
        <translation>Modifikatoren ausschneiden</translation>
    </message>
    <message>
        <source>Paste Modifiers</source>
        <translation>Modifikatoren einfügen</translation>
    </message>
    <message>
        <source>Paste Actions</source>
        <translation>Aktionen einfügen</translation>
    </message>
    <message>
        <source>Paste Modifier</source>
        <translation>Modifikator einfügen</translation>
    </message>
    <message>
        <source>Paste Action</source>
        <translation>Aktion einfügen</translation>
    </message>
    <message>
        <source>No Marker Template</source>
        <translation>Keine Markierungsvorlage</translation>
    </message>
    <message>
        <source>You need to define a marker template with the element id &apos;markertemplate&apos;!</source>
        <translation>Sie müssen eine Markierungsvorlage mit der Element-ID &apos;markertemplate&apos; anlegen!</translation>
    </message>
    <message>
        <source>Create Marker from Tour Node</source>
        <translation>Knotenmarkierung aus Tour-Knoten erstellen</translation>
    </message>
    <message>
        <source>No file could be created in the folder %1.</source>
        <translation>Im Ordner %1 konnte keine Datei angelegt werden.</translation>
    </message>
    <message>
        <source>The automatic backup at %1 could not be written.</source>
        <translation>Die automatische Sicherung um %1 konnte nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>DlgObjectAbout</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Legal</source>
        <translation>Rechtliches</translation>
    </message>
    <message>
        <source>Object movies from the turntable to the web</source>
        <translation>Objektfilme vom Drehteller ins Web</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>for Linux</source>
        <translation>für Linux</translation>
    </message>
    <message>
        <source>Revision</source>
        <translation>Revision</translation>
    </message>
    <message>
        <source>Commit:</source>
        <translation>Commit:</translation>
    </message>
    <message>
        <source>Made by the Spindora developers.</source>
        <translation>Erstellt von den Spindora-Entwicklern.</translation>
    </message>
    <message>
        <source>Web:</source>
        <translation>Web:</translation>
    </message>
    <message>
        <source>email:</source>
        <translation>E-Mail:</translation>
    </message>
</context>
<context>
    <name>EditGuideDialog</name>
    <message>
        <source>Guide</source>
        <translation>Hilfslinie</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Percent</source>
        <translation>Prozent</translation>
    </message>
    <message>
        <source>Position:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>Mirrored</source>
        <translation>Gespiegelt</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Global</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
</context>
<context>
    <name>EditTable</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Delete all Actions</source>
        <translation>Alle Aktionen löschen</translation>
    </message>
    <message>
        <source>Delete all Modifiers</source>
        <translation>Alle Modifikatoren löschen</translation>
    </message>
</context>
<context>
    <name>Export</name>
    <message>
        <source>Adding Images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Tile Images</source>
        <translation>Bilder kacheln</translation>
    </message>
    <message>
        <source>Can not read from file &apos;%1&apos;</source>
        <translation>Datei „%1“ kann nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>Flash</name>
    <message>
        <source>Skin not found</source>
        <translation>Skin nicht gefunden</translation>
    </message>
    <message>
        <source>Unable to open skin &apos;%1&apos;</source>
        <translation>Skin „%1“ kann nicht geöffnet werden</translation>
    </message>
</context>
<context>
    <name>Flash Export</name>
    <message>
        <source>Create Flash output</source>
        <translation>Flash-Ausgabe erstellen</translation>
    </message>
    <message>
        <source>Writing File</source>
        <translation>Datei schreiben</translation>
    </message>
    <message>
        <source>Flash: Adding Metadata</source>
        <translation>Flash: Metadaten hinzufügen</translation>
    </message>
    <message>
        <source>Flash: Writing files</source>
        <translation>Flash: Dateien schreiben</translation>
    </message>
    <message>
        <source>Adding Images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>The Flash movie &quot;%1&quot; cannot be written: %2</source>
        <translation>Der Flash-Film „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>Flash8Writer</name>
    <message>
        <source>The text of &quot;%1&quot; is too long for a Flash 8 movie.</source>
        <translation>Der Text von „%1“ ist zu lang für einen Flash-8-Film.</translation>
    </message>
    <message>
        <source>The text &quot;%1&quot; is too long for a Flash 8 movie.</source>
        <translation>Der Text „%1“ ist zu lang für einen Flash-8-Film.</translation>
    </message>
    <message>
        <source>The loading picture &quot;%1&quot; cannot be read.</source>
        <translation>Das Ladebild „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The loading picture &quot;%1&quot; is too large for a Flash 8 movie.</source>
        <translation>Das Ladebild „%1“ ist zu groß für einen Flash-8-Film.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>Der Export wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The picture of column %1, row %2 cannot be put into the movie.</source>
        <translation>Das Bild von Spalte %1, Zeile %2 kann nicht in den Film aufgenommen werden.</translation>
    </message>
    <message>
        <source>The hotspot picture of column %1, row %2 cannot be put into the movie.</source>
        <translation>Das Hotspot-Bild von Spalte %1, Zeile %2 kann nicht in den Film aufgenommen werden.</translation>
    </message>
    <message>
        <source>There is no project or output to export.</source>
        <translation>Es gibt kein Projekt und keine Ausgabe zum Exportieren.</translation>
    </message>
    <message>
        <source>The output has no file name.</source>
        <translation>Die Ausgabe hat keinen Dateinamen.</translation>
    </message>
    <message>
        <source>A Flash 8 movie holds at most %1 columns and %1 rows.</source>
        <translation>Ein Flash-8-Film fasst höchstens %1 Spalten und %1 Zeilen.</translation>
    </message>
    <message>
        <source>The Flash 8 template movie &quot;%1&quot; cannot be read: %2</source>
        <translation>Der Flash-8-Vorlagenfilm „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The Flash 8 template movie lacks the marker pictures &quot;pre_dummy.png&quot; and &quot;dummy.png&quot;.</source>
        <translation>Dem Flash-8-Vorlagenfilm fehlen die Markierungsbilder „pre_dummy.png“ und „dummy.png“.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The output pictures cannot be made: %1</source>
        <translation>Die Ausgabebilder können nicht erzeugt werden: %1</translation>
    </message>
</context>
<context>
    <name>HTML5 Export</name>
    <message>
        <source>Image Export</source>
        <translation>Bildexport</translation>
    </message>
    <message>
        <source>Hotspot Export</source>
        <translation>Hotspot-Export</translation>
    </message>
</context>
<context>
    <name>HotspotMasks</name>
    <message>
        <source>The hotspot mask &quot;%1&quot; is too large: %2</source>
        <translation>Die Hotspot-Maske „%1“ ist zu groß: %2</translation>
    </message>
    <message>
        <source>The hotspot mask &quot;%1&quot; cannot be read: %2</source>
        <translation>Die Hotspot-Maske „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Not enough memory to write the hotspot mask &quot;%1&quot;.</source>
        <translation>Nicht genügend Speicher, um die Hotspot-Maske „%1“ zu schreiben.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Removing the hotspot from the masks...</source>
        <translation>Der Hotspot wird aus den Masken entfernt …</translation>
    </message>
</context>
<context>
    <name>HotspotModel</name>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Skin ID</source>
        <translation>Skin-ID</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
</context>
<context>
    <name>HtmlTemplate</name>
    <message>
        <source>An empty file name.</source>
        <translation>Ein leerer Dateiname.</translation>
    </message>
    <message>
        <source>%1 is an absolute path.</source>
        <translation>%1 ist ein absoluter Pfad.</translation>
    </message>
    <message>
        <source>%1 leads out of its folder.</source>
        <translation>%1 führt aus seinem Ordner hinaus.</translation>
    </message>
    <message>
        <source>%1 names no file.</source>
        <translation>%1 nennt keine Datei.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The template name %1 is not a file name in the template folder.</source>
        <translation>Der Vorlagenname %1 ist kein Dateiname im Vorlagenordner.</translation>
    </message>
    <message>
        <source>%1 does not exist in the template folder %2.</source>
        <translation>%1 gibt es im Vorlagenordner %2 nicht.</translation>
    </message>
    <message>
        <source>%1 leads out of the template folder.</source>
        <translation>%1 führt aus dem Vorlagenordner hinaus.</translation>
    </message>
    <message>
        <source>%1 is not a file.</source>
        <translation>%1 ist keine Datei.</translation>
    </message>
    <message>
        <source>The output folder %1 does not exist.</source>
        <translation>Der Ausgabeordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>%1 leads out of the output folder.</source>
        <translation>%1 führt aus dem Ausgabeordner hinaus.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 ist ein Ordner.</translation>
    </message>
    <message>
        <source>The output has no file name.</source>
        <translation>Die Ausgabe hat keinen Dateinamen.</translation>
    </message>
    <message>
        <source>The output folder %1 cannot be created.</source>
        <translation>Der Ausgabeordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>%1 leads out of the package.</source>
        <translation>%1 führt aus dem Paket hinaus.</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>Adding output files</source>
        <translation>Ausgabedateien hinzufügen</translation>
    </message>
    <message>
        <source>%1 cannot be added to the package.</source>
        <translation>%1 kann dem Paket nicht hinzugefügt werden.</translation>
    </message>
    <message>
        <source>The folder of %1 cannot be created.</source>
        <translation>Der Ordner von %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Writing output</source>
        <translation>Ausgabe schreiben</translation>
    </message>
    <message>
        <source>The package %1 cannot be written: %2</source>
        <translation>Das Paket %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The output template %1 cannot be used: %2</source>
        <translation>Die Ausgabevorlage %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>The output template %1 cannot be read.</source>
        <translation>Die Ausgabevorlage %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Error in the output template %1, line %2:</source>
        <translation>Fehler in der Ausgabevorlage %1, Zeile %2:</translation>
    </message>
    <message>
        <source>The output of the template %1 cannot be written: %2</source>
        <translation>Die Ausgabe der Vorlage %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 goes through the dangling symbolic link %2, which points to nothing.</source>
        <translation>%1 führt über die verwaiste symbolische Verknüpfung %2, die ins Leere zeigt.</translation>
    </message>
</context>
<context>
    <name>LevelsParams</name>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Reset Levels.</source>
        <translation>Tonwerte zurücksetzen.</translation>
    </message>
    <message>
        <source>Black point</source>
        <translation>Schwarzpunkt</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>White point</source>
        <translation>Weißpunkt</translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation>Weißabgleich</translation>
    </message>
    <message>
        <source>Temp:</source>
        <translation>Temp.:</translation>
    </message>
    <message>
        <source>Tint:</source>
        <translation>Tönung:</translation>
    </message>
    <message>
        <source>Pick a neutral color.</source>
        <translation>Eine neutrale Farbe aufnehmen.</translation>
    </message>
    <message>
        <source>%1: from %2 to %3</source>
        <translation>%1: von %2 bis %3</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Image Processing %1</source>
        <translation>Bildbearbeitung %1</translation>
    </message>
    <message>
        <source>Viewing Parameters %1</source>
        <translation>Betrachtungsparameter %1</translation>
    </message>
    <message>
        <source>User Data %1</source>
        <translation>Benutzerdaten %1</translation>
    </message>
    <message>
        <source>Exporting %1</source>
        <translation>%1 wird exportiert</translation>
    </message>
</context>
<context>
    <name>MaskParams</name>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Feather:</source>
        <translation>Weiche Kante:</translation>
    </message>
    <message>
        <source>Mask color</source>
        <translation>Maskenfarbe</translation>
    </message>
    <message>
        <source>Pick a mask color from the image.</source>
        <translation>Eine Maskenfarbe aus dem Bild aufnehmen.</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Mask from Border</source>
        <translation>Maske vom Rand</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Active Polygon</source>
        <translation>Aktives Polygon</translation>
    </message>
    <message>
        <source>Reuse in all columns</source>
        <translation>In allen Spalten verwenden</translation>
    </message>
    <message>
        <source>Reuse in all rows</source>
        <translation>In allen Zeilen verwenden</translation>
    </message>
    <message>
        <source>Reuse in all states</source>
        <translation>In allen Zuständen verwenden</translation>
    </message>
    <message>
        <source>Copy mask to all columns.</source>
        <translation>Maske in alle Spalten kopieren.</translation>
    </message>
    <message>
        <source>Copy mask to all rows.</source>
        <translation>Maske in alle Zeilen kopieren.</translation>
    </message>
    <message>
        <source>Copy mask to all states.</source>
        <translation>Maske in alle Zustände kopieren.</translation>
    </message>
    <message>
        <source>Copy Mask</source>
        <translation>Maske kopieren</translation>
    </message>
    <message>
        <source>This will create a copy of the mask in every column.
Are you sure?</source>
        <translation>Dies erstellt eine Kopie der Maske in jeder Spalte.
Sind Sie sicher?</translation>
    </message>
    <message>
        <source>This will create a copy of the mask in every row.
Are you sure?</source>
        <translation>Dies erstellt eine Kopie der Maske in jeder Zeile.
Sind Sie sicher?</translation>
    </message>
    <message>
        <source>This will create a copy of the mask in every state.
Are you sure?</source>
        <translation>Dies erstellt eine Kopie der Maske in jedem Zustand.
Sind Sie sicher?</translation>
    </message>
</context>
<context>
    <name>ModifierEditor</name>
    <message>
        <source>Unknown (%1)</source>
        <translation>Unbekannt (%1)</translation>
    </message>
    <message>
        <source>Modifier Settings</source>
        <translation>Modifikatoreinstellungen</translation>
    </message>
    <message>
        <source>Modifier</source>
        <translation>Modifikator</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Quelle:</translation>
    </message>
    <message>
        <source>Factor:</source>
        <translation>Faktor:</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>Versatz:</translation>
    </message>
</context>
<context>
    <name>ModifiersTable</name>
    <message>
        <source>Modifier</source>
        <translation>Modifikator</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Faktor</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Versatz</translation>
    </message>
</context>
<context>
    <name>ObjectFlashOutputGroupBox</name>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Image width: %1, Flash %2</source>
        <translation>Bildbreite: %1, Flash %2</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
</context>
<context>
    <name>ObjectHtmlOutputGroupBox</name>
    <message>
        <source>HTML5</source>
        <translation>HTML5</translation>
    </message>
    <message>
        <source>Image width: %1</source>
        <translation>Bildbreite: %1</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
</context>
<context>
    <name>ObjectMainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>The project &apos;%1&apos; could not be opened: %2</source>
        <translation>Das Projekt „%1“ konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>%1 project file (*.rtvr)</source>
        <translation>%1-Projektdatei (*.rtvr)</translation>
    </message>
    <message>
        <source>Updating Project</source>
        <translation>Projekt wird aktualisiert</translation>
    </message>
    <message>
        <source>Process Images</source>
        <translation>Bilder bearbeiten</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Create a new project.</source>
        <translation>Ein neues Projekt anlegen.</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Open project.</source>
        <translation>Projekt öffnen.</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save project.</source>
        <translation>Projekt speichern.</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Save project with a different name.</source>
        <translation>Projekt unter einem anderen Namen speichern.</translation>
    </message>
    <message>
        <source>Save as Default</source>
        <translation>Als Standard speichern</translation>
    </message>
    <message>
        <source>Save the current settings as default.</source>
        <translation>Die aktuellen Einstellungen als Standard speichern.</translation>
    </message>
    <message>
        <source>&amp;Reset Default</source>
        <translation>Standard &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>Reset current default settings to the systems default settings.</source>
        <translation>Die aktuellen Standardeinstellungen auf die Systemvorgaben zurücksetzen.</translation>
    </message>
    <message>
        <source>Save as Droplet...</source>
        <translation>Als Droplet speichern...</translation>
    </message>
    <message>
        <source>Save as a Droplet</source>
        <translation>Als Droplet speichern</translation>
    </message>
    <message>
        <source>Save as Template...</source>
        <translation>Als Vorlage speichern...</translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>Ü&amp;ber %1</translation>
    </message>
    <message>
        <source>Online &amp;Help</source>
        <translation>Online-&amp;Hilfe</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>Skin Editor...</source>
        <translation>Skin-Editor...</translation>
    </message>
    <message>
        <source>Ctrl+K</source>
        <translation>Ctrl+K</translation>
    </message>
    <message>
        <source>Launch the Skin Editor.</source>
        <translation>Den Skin-Editor starten.</translation>
    </message>
    <message>
        <source>Integrated Web Server...</source>
        <translation>Integrierter Webserver...</translation>
    </message>
    <message>
        <source>Show integrated web server window.</source>
        <translation>Das Fenster des integrierten Webservers zeigen.</translation>
    </message>
    <message>
        <source>Camera/Turntable Control...</source>
        <translation>Kamera-/Drehtellersteuerung...</translation>
    </message>
    <message>
        <source>Show camera and turntable control window.</source>
        <translation>Das Fenster der Kamera- und Drehtellersteuerung zeigen.</translation>
    </message>
    <message>
        <source>Recent Files</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>New from Template</source>
        <translation>Neu aus Vorlage</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Werkzeuge</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Ungespeicherte Änderungen</translation>
    </message>
    <message>
        <source>Save changes?</source>
        <translation>Änderungen speichern?</translation>
    </message>
    <message>
        <source>Orbicam project file (*.obp)</source>
        <translation>Orbicam-Projektdatei (*.obp)</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>new_project</source>
        <translation>neues_projekt</translation>
    </message>
    <message>
        <source>Save %1 project file</source>
        <translation>%1-Projektdatei speichern</translation>
    </message>
    <message>
        <source>Clear Menu</source>
        <translation>Menü leeren</translation>
    </message>
    <message>
        <source>Save as Template</source>
        <translation>Als Vorlage speichern</translation>
    </message>
    <message>
        <source>Template name</source>
        <translation>Name der Vorlage</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be the name of a template: it must not begin with a dot or hold &quot;/&quot;, &quot;\&quot; or &quot;..&quot;.</source>
        <translation>„%1“ kann nicht der Name einer Vorlage sein: Er darf nicht mit einem Punkt beginnen und weder „/“, „\“ noch „..“ enthalten.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; already exists. Do you want to replace it?</source>
        <translation>„%1“ existiert bereits. Möchten Sie die Vorlage ersetzen?</translation>
    </message>
    <message>
        <source>Reset Default Settings</source>
        <translation>Standardeinstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Do you really want to reset your default settings to the system default settings?</source>
        <translation>Möchten Sie Ihre Standardeinstellungen wirklich auf die Systemvorgaben zurücksetzen?</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Filename: %1</source>
        <translation>Dateiname: %1</translation>
    </message>
    <message>
        <source>Capture Input</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Open the camera and turntable control.</source>
        <translation>Die Kamera- und Drehtellersteuerung öffnen.</translation>
    </message>
    <message>
        <source>Select Input</source>
        <translation>Eingabe wählen</translation>
    </message>
    <message>
        <source>Select the input format and images.</source>
        <translation>Eingabeformat und Bilder wählen.</translation>
    </message>
    <message>
        <source>Light Table</source>
        <translation>Leuchttisch</translation>
    </message>
    <message>
        <source>Open the light table to add and rearrange images.</source>
        <translation>Den Leuchttisch öffnen, um Bilder hinzuzufügen und neu anzuordnen.</translation>
    </message>
    <message>
        <source>Crop and manipulate images.</source>
        <translation>Bilder zuschneiden und bearbeiten.</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Convert images and create new project.</source>
        <translation>Bilder konvertieren und ein neues Projekt anlegen.</translation>
    </message>
    <message>
        <source>VP: %1</source>
        <translation>AP: %1</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Change viewing parameters and default view.</source>
        <translation>Anzeigeparameter und Startansicht ändern.</translation>
    </message>
    <message>
        <source>Viewing Parameters</source>
        <translation>Anzeigeparameter</translation>
    </message>
    <message>
        <source>User Data: %1</source>
        <translation>Benutzerdaten: %1</translation>
    </message>
    <message>
        <source>Change user data fields (information added to the output file).</source>
        <translation>Benutzerdaten ändern (Angaben, die in die Ausgabedatei kommen).</translation>
    </message>
    <message>
        <source>User Data</source>
        <translation>Benutzerdaten</translation>
    </message>
    <message>
        <source>Hotspots %1</source>
        <translation>Hotspots %1</translation>
    </message>
    <message>
        <source>Change/Add hotspots.</source>
        <translation>Hotspots ändern/hinzufügen.</translation>
    </message>
    <message>
        <source>Hotspots</source>
        <translation>Hotspots</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>New Output Format:</source>
        <translation>Neues Ausgabeformat:</translation>
    </message>
    <message>
        <source>HTML5</source>
        <translation>HTML5</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>QuickTime</source>
        <translation>QuickTime</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add new output format.</source>
        <translation>Ein neues Ausgabeformat hinzufügen.</translation>
    </message>
    <message>
        <source>Open after creation</source>
        <translation>Nach dem Erstellen öffnen</translation>
    </message>
    <message>
        <source>Create All</source>
        <translation>Alle erstellen</translation>
    </message>
    <message>
        <source>Create all output files.</source>
        <translation>Alle Ausgabedateien erstellen.</translation>
    </message>
    <message>
        <source>Project File</source>
        <translation>Projektdatei</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source>%L1 x %L2</source>
        <translation>%L1 x %L2</translation>
    </message>
    <message>
        <source>Dimensions</source>
        <translation>Abmessungen</translation>
    </message>
    <message>
        <source>%L1 Columns, %L2 Rows</source>
        <translation>%L1 Spalten, %L2 Zeilen</translation>
    </message>
    <message>
        <source>Start Column</source>
        <translation>Startspalte</translation>
    </message>
    <message>
        <source>Start Row</source>
        <translation>Startzeile</translation>
    </message>
    <message>
        <source>Start State</source>
        <translation>Startzustand</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Zeit</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>%L1 Hotspots defined</source>
        <translation>%L1 Hotspots definiert</translation>
    </message>
    <message>
        <source>Hotspot Editor</source>
        <translation>Hotspot-Editor</translation>
    </message>
    <message>
        <source>The hotspot editor of this project is still open. Apply the changes made there?</source>
        <translation>Der Hotspot-Editor dieses Projekts ist noch geöffnet. Sollen die dort gemachten Änderungen übernommen werden?</translation>
    </message>
    <message>
        <source>The project must be saved before exporting the first file.
The project directory is used as the base for all exported files.</source>
        <translation>Das Projekt muss vor dem Export der ersten Datei gespeichert werden.
Der Projektordner ist die Basis aller exportierten Dateien.</translation>
    </message>
    <message>
        <source>This will recreate and overwrite all output files! Do you want to continue?</source>
        <translation>Alle Ausgabedateien werden neu erstellt und überschrieben! Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Creating File %1</source>
        <translation>Erstelle Datei %1</translation>
    </message>
    <message>
        <source>Outputs not created: %1 of %2</source>
        <translation>Nicht erstellte Ausgaben: %1 von %2</translation>
    </message>
    <message>
        <source>Nothing was created: outputs would write the same file or one of the project&apos;s own files.</source>
        <translation>Nichts wurde erstellt: Ausgaben würden dieselbe Datei oder eine der eigenen Dateien des Projekts schreiben.</translation>
    </message>
    <message>
        <source>Nothing was created: an output has a name that no file can be written through, a loop of symbolic links or more links than the system follows.</source>
        <translation>Nichts wurde erstellt: Eine Ausgabe hat einen Namen, unter dem keine Datei geschrieben werden kann, eine Schleife symbolischer Verknüpfungen oder mehr Verknüpfungen, als das System verfolgt.</translation>
    </message>
    <message>
        <source>Nothing was created: pictures of the project are missing or cannot be read.</source>
        <translation>Nichts wurde erstellt: Bilder des Projekts fehlen oder können nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>ObjectOutputGroupBox</name>
    <message>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Create output file</source>
        <translation>Ausgabedatei erstellen</translation>
    </message>
    <message>
        <source>Open output file</source>
        <translation>Ausgabedatei öffnen</translation>
    </message>
    <message>
        <source>Remove output format</source>
        <translation>Ausgabeformat entfernen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>%L1 kB</source>
        <translation>%L1 kB</translation>
    </message>
    <message>
        <source>%L1 MB</source>
        <translation>%L1 MB</translation>
    </message>
    <message>
        <source>File: %1 (%2)</source>
        <translation>Datei: %1 (%2)</translation>
    </message>
    <message>
        <source>The project must be saved before exporting the first file.
The project directory is used as the base for all exported files.</source>
        <translation>Das Projekt muss vor dem Export der ersten Datei gespeichert werden.
Der Projektordner ist die Basis aller exportierten Dateien.</translation>
    </message>
    <message>
        <source>Create Output</source>
        <translation>Ausgabe erstellen</translation>
    </message>
    <message>
        <source>This will recreate and overwrite the file &apos;%1&apos;! Do you want to continue?</source>
        <translation>Die Datei &apos;%1&apos; wird neu erstellt und überschrieben! Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>The output file could not be created:</source>
        <translation>Die Ausgabedatei konnte nicht erstellt werden:</translation>
    </message>
    <message>
        <source>The integrated web server cannot show &apos;%1&apos;: it is not running. Its window says why.</source>
        <translation>Der integrierte Webserver kann &apos;%1&apos; nicht zeigen: Er läuft nicht. Sein Fenster nennt den Grund.</translation>
    </message>
    <message>
        <source>Nothing was created: pictures of the project are missing or cannot be read.</source>
        <translation>Nichts wurde erstellt: Bilder des Projekts fehlen oder können nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>ObjectOutputProgressDialog</name>
    <message>
        <source>The reason is unknown.</source>
        <translation>Der Grund ist unbekannt.</translation>
    </message>
    <message>
        <source>An export of this project is still running; its progress window may be hidden. Try again once it has ended.</source>
        <translation>Ein Export dieses Projekts läuft noch; sein Fortschrittsfenster ist vielleicht ausgeblendet. Versuchen Sie es erneut, sobald er beendet ist.</translation>
    </message>
</context>
<context>
    <name>ObjectQtvrOutputGroupBox</name>
    <message>
        <source>QTVR</source>
        <translation>QTVR</translation>
    </message>
    <message>
        <source>Image width: %1</source>
        <translation>Bildbreite: %1</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
</context>
<context>
    <name>ObjectSkinTextParser</name>
    <message>
        <source>The skin text &quot;%1&quot; cannot be evaluated: %2</source>
        <translation>Der Skin-Text „%1“ kann nicht ausgewertet werden: %2</translation>
    </message>
</context>
<context>
    <name>OutputLevelTable</name>
    <message>
        <source>Levels</source>
        <translation>Stufen</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>Cache at startup</source>
        <translation>Beim Start zwischenspeichern</translation>
    </message>
    <message>
        <source>Embed</source>
        <translation>Einbetten</translation>
    </message>
    <message>
        <source>Load at startup</source>
        <translation>Beim Start laden</translation>
    </message>
    <message>
        <source>Decode at startup</source>
        <translation>Beim Start dekodieren</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add new level.</source>
        <translation>Neue Stufe hinzufügen.</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Remove level.</source>
        <translation>Stufe entfernen.</translation>
    </message>
    <message>
        <source>Add Levels</source>
        <translation>Stufen hinzufügen</translation>
    </message>
    <message>
        <source>Automatically add levels?</source>
        <translation>Stufen automatisch hinzufügen?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Create the output file &apos;%1&apos; now?</source>
        <translation>Die Ausgabedatei &apos;%1&apos; jetzt erstellen?</translation>
    </message>
</context>
<context>
    <name>QuickTime Export</name>
    <message>
        <source>The hotspot &quot;%1&quot; has the id %2, which a QuickTime VR movie cannot hold. Give it a whole number from 1 to 4294967295.</source>
        <translation>Der Hotspot „%1“ hat die ID %2, die ein QuickTime-VR-Film nicht aufnehmen kann. Geben Sie ihm eine ganze Zahl von 1 bis 4294967295.</translation>
    </message>
    <message>
        <source>The hotspots &quot;%1&quot; and &quot;%2&quot; share the id %3. Give every hotspot an id of its own.</source>
        <translation>Die Hotspots „%1“ und „%2“ haben dieselbe ID %3. Geben Sie jedem Hotspot eine eigene ID.</translation>
    </message>
    <message>
        <source>The hotspot &quot;%1&quot; cannot get an id: every id is taken.</source>
        <translation>Der Hotspot „%1“ kann keine ID erhalten: Alle IDs sind vergeben.</translation>
    </message>
    <message>
        <source>The picture of column %1, row %2, state %3 could not be made.</source>
        <translation>Das Bild von Spalte %1, Zeile %2, Zustand %3 konnte nicht erzeugt werden.</translation>
    </message>
    <message>
        <source>QuickTime Atoms</source>
        <translation>QuickTime-Atome</translation>
    </message>
    <message>
        <source>QuickTime: Image Track</source>
        <translation>QuickTime: Bildspur</translation>
    </message>
    <message>
        <source>QuickTime: Hotspot Track</source>
        <translation>QuickTime: Hotspot-Spur</translation>
    </message>
    <message>
        <source>QuickTime: Writing File</source>
        <translation>QuickTime: Datei schreiben</translation>
    </message>
    <message>
        <source>Author</source>
        <translation>Autor</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The user data &quot;%1&quot; is longer than %2 bytes; the movie keeps only its first %2 bytes.</source>
        <translation>Die Benutzerdaten &quot;%1&quot; sind länger als %2 Bytes; der Film behält nur die ersten %2 Bytes.</translation>
    </message>
    <message>
        <source>its folder &quot;%1&quot; cannot be created</source>
        <translation>sein Ordner „%1“ kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>QuickTimeFile</name>
    <message>
        <source>the file is larger than %1 bytes</source>
        <translation>die Datei ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>it would be larger than %1 bytes</source>
        <translation>er wäre größer als %1 Byte</translation>
    </message>
</context>
<context>
    <name>QuickTimeMovieInput</name>
    <message>
        <source>it is not a QuickTime movie</source>
        <translation>die Datei ist kein QuickTime-Film</translation>
    </message>
    <message>
        <source>it is not a QuickTime VR object movie</source>
        <translation>die Datei ist kein QuickTime-VR-Objektfilm</translation>
    </message>
</context>
<context>
    <name>RotavueApplication</name>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>%1 project file (*.rtvr)</source>
        <translation>%1-Projektdatei (*.rtvr)</translation>
    </message>
</context>
<context>
    <name>SharpenParams</name>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Reset Sharpen Parameters.</source>
        <translation>Schärfeparameter zurücksetzen.</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>Stärke:</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Radius:</source>
        <translation>Radius:</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Threshold:</source>
        <translation>Schwellenwert:</translation>
    </message>
    <message>
        <source>levels</source>
        <translation>Stufen</translation>
    </message>
</context>
<context>
    <name>Skin</name>
    <message>
        <source>Skin</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>This skin file was created with a newer version of Globara.
Some features may not work.</source>
        <translation>Diese Skin-Datei wurde mit einer neueren Version von Globara erstellt.
Einige Funktionen arbeiten möglicherweise nicht.</translation>
    </message>
    <message>
        <source>Error: %1
Line %2, Column %3</source>
        <translation>Fehler: %1
Zeile %2, Spalte %3</translation>
    </message>
    <message>
        <source>The skin could not be saved as %1: %2</source>
        <translation>Der Skin konnte nicht als %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>The skin %1 cannot be read: %2</source>
        <translation>Der Skin %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The file %1 is no skin: it holds no %2.</source>
        <translation>Die Datei %1 ist kein Skin: sie enthält kein %2.</translation>
    </message>
    <message>
        <source>The skin description in %1 cannot be read.</source>
        <translation>Die Skin-Beschreibung in %1 kann nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>SkinEditor2</name>
    <message>
        <source>Align Elements</source>
        <translation>Elemente ausrichten</translation>
    </message>
    <message>
        <source>Distribute Elements</source>
        <translation>Elemente verteilen</translation>
    </message>
</context>
<context>
    <name>SkinHtml5Generator</name>
    <message>
        <source>The target &quot;%1&quot; of an action of the element &quot;%2&quot; is no valid regular expression; the action is left out.</source>
        <translation>Das Ziel „%1“ einer Aktion des Elements „%2“ ist kein gültiger regulärer Ausdruck; die Aktion wird ausgelassen.</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; of an action of the element &quot;%2&quot; matches no element; the action is left out.</source>
        <translation>Das Ziel „%1“ einer Aktion des Elements „%2“ trifft kein Element; die Aktion wird ausgelassen.</translation>
    </message>
    <message>
        <source>The picture of the element &quot;%1&quot; is missing or does not decode; it is drawn empty.</source>
        <translation>Das Bild des Elements „%1“ fehlt oder lässt sich nicht dekodieren; es wird leer gezeichnet.</translation>
    </message>
    <message>
        <source>The compressed SVG data of &quot;%1&quot; do not inflate; the picture is drawn empty.</source>
        <translation>Die komprimierten SVG-Daten von „%1“ lassen sich nicht entpacken; das Bild wird leer gezeichnet.</translation>
    </message>
    <message>
        <source>The SVG data of &quot;%1&quot; are no SVG document; the picture is drawn empty.</source>
        <translation>Die SVG-Daten von „%1“ sind kein SVG-Dokument; das Bild wird leer gezeichnet.</translation>
    </message>
    <message>
        <source>The skin image &quot;%1&quot; could not be written: %2</source>
        <translation>Das Skin-Bild „%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>the folder &quot;%1&quot; cannot be created</source>
        <translation>der Ordner „%1“ kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>SkinPreview</name>
    <message>
        <source>Live Preview</source>
        <translation>Live-Vorschau</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>The preview folder cannot be created: %1</source>
        <translation>Der Vorschauordner kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>The preview cannot start.</source>
        <translation>Die Vorschau kann nicht starten.</translation>
    </message>
    <message>
        <source>crashed</source>
        <translation>ist abgestürzt</translation>
    </message>
    <message>
        <source>was killed</source>
        <translation>wurde abgebrochen</translation>
    </message>
    <message>
        <source>ended abnormally</source>
        <translation>endete unerwartet</translation>
    </message>
    <message>
        <source>The preview&apos;s web engine process %1 (exit code %2).</source>
        <translation>Der Web-Engine-Prozess der Vorschau %1 (Exit-Code %2).</translation>
    </message>
    <message>
        <source>The preview starts again with the next change of the skin.</source>
        <translation>Die Vorschau startet mit der nächsten Änderung des Skins neu.</translation>
    </message>
</context>
<context>
    <name>SkinProperties</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Pan Left</source>
        <translation>Nach links schwenken</translation>
    </message>
    <message>
        <source>Pan Right</source>
        <translation>Nach rechts schwenken</translation>
    </message>
    <message>
        <source>Tilt Up</source>
        <translation>Nach oben neigen</translation>
    </message>
    <message>
        <source>Tilt Down</source>
        <translation>Nach unten neigen</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Go To URL</source>
        <translation>URL öffnen</translation>
    </message>
    <message>
        <source>Open next Panorama</source>
        <translation>Nächstes Panorama öffnen</translation>
    </message>
    <message>
        <source>Default View</source>
        <translation>Standardansicht</translation>
    </message>
    <message>
        <source>Move To Default View</source>
        <translation>Zur Standardansicht bewegen</translation>
    </message>
    <message>
        <source>Move To View</source>
        <translation>Zur Ansicht bewegen</translation>
    </message>
    <message>
        <source>Toggle Full Screen</source>
        <translation>Vollbild umschalten</translation>
    </message>
    <message>
        <source>Enter Full Screen</source>
        <translation>Vollbild einschalten</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Vollbild ausschalten</translation>
    </message>
    <message>
        <source>Set Element Position</source>
        <translation>Elementposition setzen</translation>
    </message>
    <message>
        <source>Change Element Position</source>
        <translation>Elementposition ändern</translation>
    </message>
    <message>
        <source>Toggle Element Position</source>
        <translation>Elementposition umschalten</translation>
    </message>
    <message>
        <source>Set Relative Position</source>
        <translation>Relative Position setzen</translation>
    </message>
    <message>
        <source>Change Relative Position</source>
        <translation>Relative Position ändern</translation>
    </message>
    <message>
        <source>Set Element Angle</source>
        <translation>Elementwinkel setzen</translation>
    </message>
    <message>
        <source>Change Element Angle</source>
        <translation>Elementwinkel ändern</translation>
    </message>
    <message>
        <source>Toggle Element Angle</source>
        <translation>Elementwinkel umschalten</translation>
    </message>
    <message>
        <source>Start Auto Rotate</source>
        <translation>Automatische Drehung starten</translation>
    </message>
    <message>
        <source>Stop Auto Rotate</source>
        <translation>Automatische Drehung beenden</translation>
    </message>
    <message>
        <source>Toggle Auto Rotate</source>
        <translation>Automatische Drehung umschalten</translation>
    </message>
    <message>
        <source>Set Element Scale</source>
        <translation>Elementskalierung setzen</translation>
    </message>
    <message>
        <source>Change Element Scale</source>
        <translation>Elementskalierung ändern</translation>
    </message>
    <message>
        <source>Toggle Element Scale</source>
        <translation>Elementskalierung umschalten</translation>
    </message>
    <message>
        <source>Set Element Alpha</source>
        <translation>Element-Alpha setzen</translation>
    </message>
    <message>
        <source>Change Element Alpha</source>
        <translation>Element-Alpha ändern</translation>
    </message>
    <message>
        <source>Toggle Element Alpha</source>
        <translation>Element-Alpha umschalten</translation>
    </message>
    <message>
        <source>Hide Element</source>
        <translation>Element ausblenden</translation>
    </message>
    <message>
        <source>Show Element</source>
        <translation>Element einblenden</translation>
    </message>
    <message>
        <source>Video Play</source>
        <translation>Video abspielen</translation>
    </message>
    <message>
        <source>Video Stop</source>
        <translation>Video stoppen</translation>
    </message>
    <message>
        <source>Video Pause</source>
        <translation>Video anhalten</translation>
    </message>
    <message>
        <source>Video Forward</source>
        <translation>Video vor</translation>
    </message>
    <message>
        <source>Video Backward</source>
        <translation>Video zurück</translation>
    </message>
    <message>
        <source>Toggle Element Visibility</source>
        <translation>Elementsichtbarkeit umschalten</translation>
    </message>
    <message>
        <source>Trigger Click</source>
        <translation>Klick auslösen</translation>
    </message>
    <message>
        <source>Set Text</source>
        <translation>Text setzen</translation>
    </message>
    <message>
        <source>Play Media</source>
        <translation>Medium abspielen</translation>
    </message>
    <message>
        <source>Stop Media</source>
        <translation>Medium stoppen</translation>
    </message>
    <message>
        <source>Pause Media</source>
        <translation>Medium anhalten</translation>
    </message>
    <message>
        <source>Play/Pause Media</source>
        <translation>Medium abspielen/anhalten</translation>
    </message>
    <message>
        <source>Activate Media</source>
        <translation>Medium aktivieren</translation>
    </message>
    <message>
        <source>Set Volume</source>
        <translation>Lautstärke setzen</translation>
    </message>
    <message>
        <source>Change Volume</source>
        <translation>Lautstärke ändern</translation>
    </message>
    <message>
        <source>Change Viewstate</source>
        <translation>Ansichtszustand ändern</translation>
    </message>
    <message>
        <source>Change Viewer Mode</source>
        <translation>Betrachtermodus ändern</translation>
    </message>
    <message>
        <source>Change Polygon Mode</source>
        <translation>Polygonmodus ändern</translation>
    </message>
    <message>
        <source>Init</source>
        <translation>Initialisierung</translation>
    </message>
    <message>
        <source>Viewer Init</source>
        <translation>Betrachter initialisiert</translation>
    </message>
    <message>
        <source>Mouse Click</source>
        <translation>Mausklick</translation>
    </message>
    <message>
        <source>Mouse double-click</source>
        <translation>Maus-Doppelklick</translation>
    </message>
    <message>
        <source>Pressed</source>
        <translation>Gedrückt</translation>
    </message>
    <message>
        <source>Mouse Down</source>
        <translation>Maustaste gedrückt</translation>
    </message>
    <message>
        <source>Mouse Up</source>
        <translation>Maustaste losgelassen</translation>
    </message>
    <message>
        <source>Mouse Enter</source>
        <translation>Maus hinein</translation>
    </message>
    <message>
        <source>Mouse Leave</source>
        <translation>Maus hinaus</translation>
    </message>
    <message>
        <source>Mouse Over</source>
        <translation>Maus darüber</translation>
    </message>
    <message>
        <source>Loaded</source>
        <translation>Geladen</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Loaded Levels</source>
        <translation>Stufen geladen</translation>
    </message>
    <message>
        <source>Reload Levels</source>
        <translation>Stufen neu laden</translation>
    </message>
    <message>
        <source>Enter Fullscreen</source>
        <translation>Vollbild betreten</translation>
    </message>
    <message>
        <source>Exit Fullscreen</source>
        <translation>Vollbild verlassen</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Deactivate</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>None</source>
        <comment>modifier</comment>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Rotate</source>
        <comment>modifier</comment>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Scale</source>
        <comment>modifier</comment>
        <translation>Skalieren</translation>
    </message>
    <message>
        <source>Scale X</source>
        <comment>modifier</comment>
        <translation>Skalieren X</translation>
    </message>
    <message>
        <source>Scale Y</source>
        <comment>modifier</comment>
        <translation>Skalieren Y</translation>
    </message>
    <message>
        <source>Move X</source>
        <comment>modifier</comment>
        <translation>Verschieben X</translation>
    </message>
    <message>
        <source>Move Y</source>
        <comment>modifier</comment>
        <translation>Verschieben Y</translation>
    </message>
    <message>
        <source>Pan</source>
        <comment>modifier</comment>
        <translation>Schwenk</translation>
    </message>
    <message>
        <source>Pan North</source>
        <comment>modifier</comment>
        <translation>Schwenk Nord</translation>
    </message>
    <message>
        <source>cos(Pan)</source>
        <comment>modifier</comment>
        <translation>cos(Schwenk)</translation>
    </message>
    <message>
        <source>Tilt</source>
        <comment>modifier</comment>
        <translation>Neigung</translation>
    </message>
    <message>
        <source>cos(Tilt)</source>
        <comment>modifier</comment>
        <translation>cos(Neigung)</translation>
    </message>
    <message>
        <source>FoV</source>
        <comment>modifier</comment>
        <translation>Blickfeld</translation>
    </message>
    <message>
        <source>tan(FoV)</source>
        <comment>modifier</comment>
        <translation>tan(Blickfeld)</translation>
    </message>
    <message>
        <source>1/tan(FoV)</source>
        <comment>modifier</comment>
        <translation>1/tan(Blickfeld)</translation>
    </message>
    <message>
        <source>Mouse X</source>
        <comment>modifier</comment>
        <translation>Maus X</translation>
    </message>
    <message>
        <source>Mouse Y</source>
        <comment>modifier</comment>
        <translation>Maus Y</translation>
    </message>
    <message>
        <source>Loading</source>
        <comment>modifier</comment>
        <translation>Ladefortschritt</translation>
    </message>
    <message>
        <source>Canvas</source>
        <translation>Arbeitsfläche</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Container</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rechteck</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>SVG Image</source>
        <translation>SVG-Bild</translation>
    </message>
    <message>
        <source>SWF File</source>
        <translation>SWF-Datei</translation>
    </message>
    <message>
        <source>External Image</source>
        <translation>Externes Bild</translation>
    </message>
    <message>
        <source>Hotspot Template</source>
        <translation>Hotspot-Vorlage</translation>
    </message>
    <message>
        <source>Node Marker</source>
        <translation>Knotenmarkierung</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Klang</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>Modifiers</source>
        <translation>Modifikatoren</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Grid:</source>
        <translation>Raster:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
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
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>This ID is already assigned to another element!</source>
        <translation>Diese ID ist bereits einem anderen Element zugewiesen!</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>Position:</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>x:</source>
        <translation>x:</translation>
    </message>
    <message>
        <source>Anchor:</source>
        <translation>Anker:</translation>
    </message>
    <message>
        <source>y:</source>
        <translation>y:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Scaling:</source>
        <translation>Skalierung:</translation>
    </message>
    <message>
        <source>Center:</source>
        <translation>Mittelpunkt:</translation>
    </message>
    <message>
        <source>Angle:</source>
        <translation>Winkel:</translation>
    </message>
    <message>
        <source>Visible:</source>
        <translation>Sichtbar:</translation>
    </message>
    <message>
        <source>Alpha:</source>
        <translation>Alpha:</translation>
    </message>
    <message>
        <source>Hand Cursor:</source>
        <translation>Handcursor:</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Masking:</source>
        <translation>Maskierung:</translation>
    </message>
    <message>
        <source>Color:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Background color</source>
        <translation>Hintergrundfarbe</translation>
    </message>
    <message>
        <source>Radius:</source>
        <translation>Radius:</translation>
    </message>
    <message>
        <source>Border color</source>
        <translation>Rahmenfarbe</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Hintergrund:</translation>
    </message>
    <message>
        <source>Enabled:</source>
        <translation>Aktiviert:</translation>
    </message>
    <message>
        <source>Border:</source>
        <translation>Rahmen:</translation>
    </message>
    <message>
        <source>Expand the text field</source>
        <translation>Textfeld vergrößern</translation>
    </message>
    <message>
        <source>Text color</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Zentriert</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Justify</source>
        <translation>Blocksatz</translation>
    </message>
    <message>
        <source>Word Wrap</source>
        <translation>Zeilenumbruch</translation>
    </message>
    <message>
        <source>Auto Size</source>
        <translation>Automatische Größe</translation>
    </message>
    <message>
        <source>Scroll Bar</source>
        <translation>Bildlaufleiste</translation>
    </message>
    <message>
        <source>Evaluate</source>
        <translation>Auswerten</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Align:</source>
        <translation>Ausrichtung:</translation>
    </message>
    <message>
        <source>Image:</source>
        <translation>Bild:</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>Ändern...</translation>
    </message>
    <message>
        <source>Convert to Button</source>
        <translation>In Schaltfläche umwandeln</translation>
    </message>
    <message>
        <source>Mouse over:</source>
        <translation>Maus darüber:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Selected:</source>
        <translation>Ausgewählt:</translation>
    </message>
    <message>
        <source>Export to first frame</source>
        <translation>In das erste Bild exportieren</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>JPEG with Alpha</source>
        <translation>JPEG mit Alpha</translation>
    </message>
    <message>
        <source>low</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>high</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>Download:</source>
        <translation>Download:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Normal:</source>
        <translation>Normal:</translation>
    </message>
    <message>
        <source>Unload SWF on hide</source>
        <translation>SWF beim Ausblenden entladen</translation>
    </message>
    <message>
        <source>SWF:</source>
        <translation>SWF:</translation>
    </message>
    <message>
        <source>Loading:</source>
        <translation>Laden:</translation>
    </message>
    <message>
        <source>External URL:</source>
        <translation>Externe URL:</translation>
    </message>
    <message>
        <source>3D Distortion:</source>
        <translation>3D-Verzerrung:</translation>
    </message>
    <message>
        <source>3D Distance:</source>
        <translation>3D-Abstand:</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Tour Node/Tag:</source>
        <translation>Tour-Knoten/Tag:</translation>
    </message>
    <message>
        <source>Clone as Normal:</source>
        <translation>Als normal klonen:</translation>
    </message>
    <message>
        <source>Clone as Active:</source>
        <translation>Als aktiv klonen:</translation>
    </message>
    <message>
        <source>Do not use in Flash</source>
        <translation>Nicht in Flash verwenden</translation>
    </message>
    <message>
        <source>Do not use in HTML5</source>
        <translation>Nicht in HTML5 verwenden</translation>
    </message>
    <message>
        <source>Hotspot Proxy ID:</source>
        <translation>Hotspot-Stellvertreter-ID:</translation>
    </message>
    <message>
        <source>Limit Output:</source>
        <translation>Ausgabe beschränken:</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Lautstärke:</translation>
    </message>
    <message>
        <source>Loop:</source>
        <translation>Wiederholungen:</translation>
    </message>
    <message>
        <source>Size: %L1kb</source>
        <translation>Größe: %L1 kB</translation>
    </message>
    <message>
        <source>Change Image</source>
        <translation>Bild ändern</translation>
    </message>
    <message>
        <source>GIF Files (*.gif)</source>
        <translation>GIF-Dateien (*.gif)</translation>
    </message>
    <message>
        <source>Change SWF File</source>
        <translation>SWF-Datei ändern</translation>
    </message>
    <message>
        <source>SWF Files (*.swf)</source>
        <translation>SWF-Dateien (*.swf)</translation>
    </message>
    <message>
        <source>Change SVG Image</source>
        <translation>SVG-Bild ändern</translation>
    </message>
    <message>
        <source>SVG Files (*.svg *.svgz)</source>
        <translation>SVG-Dateien (*.svg *.svgz)</translation>
    </message>
</context>
<context>
    <name>SkinTree</name>
    <message>
        <source> (%L2,%L3)</source>
        <translation> (%L2,%L3)</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source> (Level: %L2)</source>
        <translation> (Lautstärke: %L2)</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Unlock in Editor</source>
        <translation>Im Editor entsperren</translation>
    </message>
    <message>
        <source>Lock in Editor</source>
        <translation>Im Editor sperren</translation>
    </message>
    <message>
        <source>Paste Action</source>
        <translation>Aktion einfügen</translation>
    </message>
    <message>
        <source>Paste Actions</source>
        <translation>Aktionen einfügen</translation>
    </message>
    <message>
        <source>Paste Modifier</source>
        <translation>Modifikator einfügen</translation>
    </message>
    <message>
        <source>Paste Modifiers</source>
        <translation>Modifikatoren einfügen</translation>
    </message>
    <message>
        <source>Paste Element</source>
        <translation>Element einfügen</translation>
    </message>
    <message>
        <source>Paste Elements</source>
        <translation>Elemente einfügen</translation>
    </message>
    <message>
        <source>Delete all Actions</source>
        <translation>Alle Aktionen löschen</translation>
    </message>
    <message>
        <source>Delete all Modifiers</source>
        <translation>Alle Modifikatoren löschen</translation>
    </message>
</context>
<context>
    <name>Tiling</name>
    <message>
        <source>Saving Level %1</source>
        <translation>Stufe %1 speichern</translation>
    </message>
</context>
<context>
    <name>TransformParams</name>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beschneiden</translation>
    </message>
    <message>
        <source>Move the crop in the view</source>
        <translation>Den Ausschnitt in der Ansicht verschieben</translation>
    </message>
    <message>
        <source>Individual Offset</source>
        <translation>Einzelversatz</translation>
    </message>
    <message>
        <source>Move the current image in the view</source>
        <translation>Das aktuelle Bild in der Ansicht verschieben</translation>
    </message>
    <message>
        <source>Dewobble</source>
        <translation>Taumelausgleich</translation>
    </message>
    <message>
        <source>Anchor Image:</source>
        <translation>Ankerbild:</translation>
    </message>
    <message>
        <source>Set the major offset in the view</source>
        <translation>Den Hauptversatz in der Ansicht festlegen</translation>
    </message>
    <message>
        <source>Offset Major:</source>
        <translation>Hauptversatz:</translation>
    </message>
    <message>
        <source>Set the minor offset in the view</source>
        <translation>Den Nebenversatz in der Ansicht festlegen</translation>
    </message>
    <message>
        <source>Offset Minor:</source>
        <translation>Nebenversatz:</translation>
    </message>
    <message>
        <source>Row Offset</source>
        <translation>Zeilenversatz</translation>
    </message>
    <message>
        <source>Move the current row in the view</source>
        <translation>Die aktuelle Zeile in der Ansicht verschieben</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Helper Alpha:</source>
        <translation>Hilfsbild-Deckkraft:</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
</context>
<context>
    <name>TreeScrollArea</name>
    <message>
        <source>Add sound</source>
        <translation>Sound hinzufügen</translation>
    </message>
</context>
<context>
    <name>TwCameraControl</name>
    <message>
        <source>Generic</source>
        <translation>Allgemein</translation>
    </message>
</context>
<context>
    <name>TwCameraControlCanon</name>
    <message>
        <source>Unknown Error 0x%1</source>
        <translation>Unbekannter Fehler 0x%1</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Canon</source>
        <translation>Canon</translation>
    </message>
    <message>
        <source>EDSDK Description: %1</source>
        <translation>EDSDK-Beschreibung: %1</translation>
    </message>
    <message>
        <source>Manufacturer: %1</source>
        <translation>Hersteller: %1</translation>
    </message>
    <message>
        <source>The picture %1 on the camera is too large to download (%2 bytes).</source>
        <translation>Das Bild %1 auf der Kamera ist zu groß zum Herunterladen (%2 Byte).</translation>
    </message>
</context>
<context>
    <name>TwCameraPreview</name>
    <message>
        <source>Camera preview</source>
        <translation>Kameravorschau</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Display mode</source>
        <translation>Anzeigemodus</translation>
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
</context>
<context>
    <name>TwCameraPropertyWidget</name>
    <message>
        <source>n/a</source>
        <translation>k. A.</translation>
    </message>
</context>
<context>
    <name>TwCameraPropertyWidgetQuickCombobox</name>
    <message>
        <source>Previous value</source>
        <translation>Vorheriger Wert</translation>
    </message>
    <message>
        <source>Next value</source>
        <translation>Nächster Wert</translation>
    </message>
</context>
<context>
    <name>TwCanonCameraPropertyBattery</name>
    <message>
        <source>AC</source>
        <translation>Netz</translation>
    </message>
</context>
<context>
    <name>TwCanonCameraPropertyImageFormat</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>fine</source>
        <translation>fein</translation>
    </message>
    <message>
        <source>lossless</source>
        <translation>verlustfrei</translation>
    </message>
    <message>
        <source>superfine</source>
        <translation>superfein</translation>
    </message>
</context>
<context>
    <name>TwCanonCameraPropertyIso</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
</context>
<context>
    <name>TwCanonCameraPropertyShutter</name>
    <message>
        <source>Bulb</source>
        <translation>Bulb</translation>
    </message>
</context>
<context>
    <name>TwEditTable</name>
    <message>
        <source>Row</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Add </source>
        <translation>Hinzufügen: </translation>
    </message>
    <message>
        <source>Delete </source>
        <translation>Löschen: </translation>
    </message>
</context>
<context>
    <name>TwFlashAS3Object</name>
    <message>
        <source>The Flash template movie has no place for &quot;%1&quot; in its code. Choose a template made for this program.</source>
        <translation>Der Flash-Vorlagenfilm hat in seinem Code keinen Platz für „%1“. Wählen Sie eine für dieses Programm gemachte Vorlage.</translation>
    </message>
    <message>
        <source>The Flash template movie &quot;%1&quot; cannot be read: %2</source>
        <translation>Der Flash-Vorlagenfilm „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The Flash template movie &quot;%1&quot; has no place for &quot;%2&quot; in its code. Choose a template made for this program.</source>
        <translation>Der Flash-Vorlagenfilm „%1“ hat in seinem Code keinen Platz für „%2“. Wählen Sie eine für dieses Programm gemachte Vorlage.</translation>
    </message>
    <message>
        <source>There is no project or output to export.</source>
        <translation>Es gibt kein Projekt und keine Ausgabe zum Exportieren.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The pictures and sounds cannot be embedded in the Flash template movie: %1</source>
        <translation>Die Bilder und Klänge können nicht in den Flash-Vorlagenfilm eingebettet werden: %1</translation>
    </message>
    <message>
        <source>The skin &quot;%1&quot; cannot be read: %2</source>
        <translation>Der Skin „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The output pictures cannot be made: %1</source>
        <translation>Die Ausgabebilder können nicht erzeugt werden: %1</translation>
    </message>
    <message>
        <source>The Flash stage of %1 x %2 pixels (the player window and the skin&apos;s margins) is too large: a Flash movie allows at most %3 pixels a side. Set a smaller window width and height (with the aspect ratio kept, the width alone), or use a skin with smaller margins.</source>
        <translation>Die Flash-Bühne von %1 x %2 Pixeln (das Player-Fenster und die Ränder des Skins) ist zu groß: Ein Flash-Film erlaubt höchstens %3 Pixel je Seite. Stellen Sie eine kleinere Fensterbreite und -höhe ein (bei beibehaltenem Seitenverhältnis nur die Breite) oder verwenden Sie einen Skin mit kleineren Rändern.</translation>
    </message>
</context>
<context>
    <name>TwHtmlObject</name>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The output file &quot;%1&quot; cannot be written: %2</source>
        <translation>Die Ausgabedatei „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: its folder &quot;%2&quot; cannot be created.</source>
        <translation>Die Datei „%1“ kann nicht geschrieben werden: Ihr Ordner „%2“ kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: %2</source>
        <translation>Die Datei „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The output pictures could not be prepared.</source>
        <translation>Die Ausgabebilder konnten nicht vorbereitet werden.</translation>
    </message>
    <message>
        <source>The picture &quot;%1&quot; was not prepared.</source>
        <translation>Das Bild „%1“ wurde nicht vorbereitet.</translation>
    </message>
    <message>
        <source>The hotspot picture &quot;%1&quot; could not be encoded.</source>
        <translation>Das Hotspot-Bild „%1“ konnte nicht kodiert werden.</translation>
    </message>
    <message>
        <source>The skin &quot;%1&quot; cannot be read.</source>
        <translation>Der Skin „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The skin&apos;s images cannot be written.</source>
        <translation>Die Bilder des Skins können nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The skin&apos;s images for the Flash player cannot be written: %1</source>
        <translation>Die Bilder des Skins für den Flash-Player können nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; holds the skin scripts of too many other outputs.</source>
        <translation>Der Ordner „%1“ enthält die Skin-Skripte zu vieler anderer Ausgaben.</translation>
    </message>
    <message>
        <source>The skin file &quot;%1&quot; does not exist; the output has no skin.</source>
        <translation>Die Skin-Datei &quot;%1&quot; existiert nicht; die Ausgabe hat keinen Skin.</translation>
    </message>
    <message numerus="yes">
        <source>The skin script cannot be written: another export has held the folder &quot;%1&quot; for more than %n seconds.</source>
        <translation>
            <numerusform>Das Skin-Skript kann nicht geschrieben werden: Ein anderer Export hält den Ordner „%1“ seit mehr als %n Sekunde.</numerusform>
            <numerusform>Das Skin-Skript kann nicht geschrieben werden: Ein anderer Export hält den Ordner „%1“ seit mehr als %n Sekunden.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TwHttpServer</name>
    <message>
        <source>Package %1: it is no regular file.</source>
        <translation>Paket %1: Es ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>Package %1 not loaded: its members take more than the %2 left of the %3 that all registered packages may take together.</source>
        <translation>Paket %1 nicht geladen: Seine Einträge belegen mehr als die verbleibenden %2 der %3, die alle registrierten Pakete zusammen belegen dürfen.</translation>
    </message>
    <message>
        <source>Package %1 not loaded: %2</source>
        <translation>Paket %1 nicht geladen: %2</translation>
    </message>
    <message>
        <source>Package %1: %2</source>
        <translation>Paket %1: %2</translation>
    </message>
    <message>
        <source>Package %1 not loaded: its members take %2, more than the %3 that all registered packages may take together.</source>
        <translation>Paket %1 nicht geladen: Seine Einträge belegen %2, mehr als die %3, die alle registrierten Pakete zusammen belegen dürfen.</translation>
    </message>
</context>
<context>
    <name>TwObjectProject</name>
    <message>
        <source>The file-name pattern was stopped after %1 ms: %2</source>
        <translation>Das Dateinamenmuster wurde nach %1 ms angehalten: %2</translation>
    </message>
    <message>
        <source>Error in the file-name pattern, line %1: %2</source>
        <translation>Fehler im Dateinamenmuster, Zeile %1: %2</translation>
    </message>
    <message>
        <source>The file-name pattern cannot be evaluated: %1</source>
        <translation>Das Dateinamenmuster kann nicht ausgewertet werden: %1</translation>
    </message>
    <message>
        <source>The file-name pattern did not stop: %1</source>
        <translation>Das Dateinamenmuster hat nicht angehalten: %1</translation>
    </message>
    <message>
        <source>File can&apos;t be opened!</source>
        <translation>Die Datei kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>Error: %1
Line %2, Column %3</source>
        <translation>Fehler: %1
Zeile %2, Spalte %3</translation>
    </message>
    <message>
        <source>The grid of %1 x %2 x %3 x %4 pictures is too large; 12 x 1 is used.</source>
        <translation>Das Raster von %1 x %2 x %3 x %4 Bildern ist zu groß; 12 x 1 wird verwendet.</translation>
    </message>
    <message numerus="yes">
        <source>%n picture(s) named with a drive letter of another system cannot be found here (first: %1).</source>
        <translation>
            <numerusform>%n Bild mit dem Laufwerksbuchstaben eines anderen Systems ist hier nicht zu finden (%1).</numerusform>
            <numerusform>%n Bilder mit dem Laufwerksbuchstaben eines anderen Systems sind hier nicht zu finden (erstes: %1).</numerusform>
        </translation>
    </message>
    <message>
        <source>Error writing file &apos;%1&apos;: %2</source>
        <translation>Fehler beim Schreiben der Datei „%1“: %2</translation>
    </message>
    <message>
        <source>The crop of %1 x %2 pixels could not be made: not enough memory.</source>
        <translation>Der Ausschnitt von %1 x %2 Pixeln konnte nicht erstellt werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>A picture of %1 x %2 pixels could not be copied: not enough memory.</source>
        <translation>Ein Bild von %1 x %2 Pixeln konnte nicht kopiert werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>The picture of %1 x %2 pixels could not be sharpened: not enough memory.</source>
        <translation>Das Bild von %1 x %2 Pixeln konnte nicht geschärft werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>The mask of %1 x %2 pixels could not be made: not enough memory.</source>
        <translation>Die Maske von %1 x %2 Pixeln konnte nicht erstellt werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>The mask could not be applied to a picture of %1 x %2 pixels.</source>
        <translation>Die Maske konnte nicht auf ein Bild von %1 x %2 Pixeln angewandt werden.</translation>
    </message>
    <message>
        <source>There is no picture %1 in the project.</source>
        <translation>Das Projekt enthält kein Bild %1.</translation>
    </message>
    <message>
        <source>Output pictures of %1 x %2 pixels cannot be made. %3</source>
        <translation>Ausgabebilder von %1 x %2 Pixeln können nicht erstellt werden. %3</translation>
    </message>
    <message>
        <source>Output pictures of %1 x %2 pixels cannot be made: not enough memory.</source>
        <translation>Ausgabebilder von %1 x %2 Pixeln können nicht erstellt werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>The picture could not be resized to %1 x %2 pixels: not enough memory.</source>
        <translation>Das Bild konnte nicht auf %1 x %2 Pixel skaliert werden: nicht genügend Speicher.</translation>
    </message>
    <message>
        <source>The output picture %1 could not be encoded.</source>
        <translation>Das Ausgabebild %1 konnte nicht kodiert werden.</translation>
    </message>
    <message>
        <source>The preview picture could not be resized to %1 x %2 pixels.</source>
        <translation>Das Vorschaubild konnte nicht auf %1 x %2 Pixel skaliert werden.</translation>
    </message>
    <message>
        <source>The preview picture %1 could not be encoded.</source>
        <translation>Das Vorschaubild %1 konnte nicht kodiert werden.</translation>
    </message>
    <message>
        <source>Loading Thumbnails</source>
        <translation>Miniaturen werden geladen</translation>
    </message>
    <message>
        <source>Updating Changed Pictures</source>
        <translation>Geänderte Bilder werden aktualisiert</translation>
    </message>
    <message>
        <source>The file-name pattern was stopped after %1 ms for %2 of %3 pictures: %4</source>
        <translation>Das Dateinamenmuster wurde nach %1 ms für %2 von %3 Bildern angehalten: %4</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>There is not enough memory to load the project.</source>
        <translation>Es ist nicht genügend Speicher vorhanden, um das Projekt zu laden.</translation>
    </message>
    <message>
        <source>The file is larger than %1 MB, or still growing; it is not a project.</source>
        <translation>Die Datei ist größer als %1 MB oder wächst noch; sie ist kein Projekt.</translation>
    </message>
    <message>
        <source>The project would hold more than %1 elements, texts and settings once loaded.</source>
        <translation>Das Projekt hätte nach dem Laden mehr als %1 Elemente, Texte und Einstellungen.</translation>
    </message>
    <message numerus="yes">
        <source>%n character(s) that a project file cannot hold were removed.</source>
        <translation>
            <numerusform>%n Zeichen, das eine Projektdatei nicht aufnehmen kann, wurde entfernt.</numerusform>
            <numerusform>%n Zeichen, die eine Projektdatei nicht aufnehmen kann, wurden entfernt.</numerusform>
        </translation>
    </message>
    <message>
        <source>The project cannot be saved, its document is not well-formed XML: %1</source>
        <translation>Das Projekt kann nicht gespeichert werden, sein Dokument ist kein wohlgeformtes XML: %1</translation>
    </message>
    <message>
        <source>There is not enough memory to save the project.</source>
        <translation>Es ist nicht genügend Speicher vorhanden, um das Projekt zu speichern.</translation>
    </message>
    <message>
        <source>The QuickTime VR movie &quot;%1&quot; cannot be read: this build has no reader for it.</source>
        <translation>Der QuickTime-VR-Film „%1“ kann nicht gelesen werden: Diese Programmversion enthält keinen Leser dafür.</translation>
    </message>
    <message>
        <source>The project names no QuickTime VR movie as its input.</source>
        <translation>Das Projekt nennt keinen QuickTime-VR-Film als Eingabe.</translation>
    </message>
    <message>
        <source>The QuickTime VR movie &quot;%1&quot; cannot be read: %2</source>
        <translation>Der QuickTime-VR-Film „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The crop of %1 x %2 pixels cannot be made. %3</source>
        <translation>Der Ausschnitt von %1 x %2 Pixeln kann nicht erstellt werden. %3</translation>
    </message>
    <message>
        <source>Frame %1 of the input movie cannot be read.</source>
        <translation>Bild %1 des Eingabefilms kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The cell of column %1, row %2, state %3 has no picture.</source>
        <translation>Die Zelle in Spalte %1, Zeile %2, Zustand %3 hat kein Bild.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; cannot be read.</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is missing.</source>
        <translation>Das Bild „%1“ fehlt.</translation>
    </message>
</context>
<context>
    <name>TwOutputExport</name>
    <message>
        <source>There is no project to export.</source>
        <translation>Es gibt kein Projekt zum Exportieren.</translation>
    </message>
    <message>
        <source>Another export of the project &apos;%1&apos; is under way; this export was not started. Try again once that export has ended.</source>
        <translation>Ein anderer Export des Projekts &apos;%1&apos; läuft gerade; dieser Export wurde nicht begonnen. Versuchen Sie es erneut, sobald jener Export beendet ist.</translation>
    </message>
    <message>
        <source>The output is of no kind that can be exported.</source>
        <translation>Diese Ausgabe ist von keiner exportierbaren Art.</translation>
    </message>
    <message>
        <source>QuickTime export</source>
        <translation>QuickTime-Export</translation>
    </message>
    <message>
        <source>Flash export</source>
        <translation>Flash-Export</translation>
    </message>
    <message>
        <source>HTML5 export</source>
        <translation>HTML5-Export</translation>
    </message>
    <message>
        <source>HTML file</source>
        <translation>HTML-Datei</translation>
    </message>
    <message>
        <source>The export was cancelled; the page was not written.</source>
        <translation>Der Export wurde abgebrochen; die Seite wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>The QuickTime VR movie cannot be made from this project.</source>
        <translation>Aus diesem Projekt kann kein QuickTime-VR-Film erzeugt werden.</translation>
    </message>
    <message>
        <source>The export was cancelled; the movie was not written.</source>
        <translation>Der Export wurde abgebrochen; der Film wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>The QuickTime VR movie &quot;%1&quot; cannot be written.</source>
        <translation>Der QuickTime-VR-Film „%1“ kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The QuickTime VR movie &quot;%1&quot; cannot be written: %2</source>
        <translation>Der QuickTime-VR-Film „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>output %1 (&quot;%2&quot;)</source>
        <translation>Ausgabe %1 („%2“)</translation>
    </message>
    <message>
        <source>Two outputs would write the page &quot;%1&quot;: %2 and %3. Give one of them a page name of its own.</source>
        <translation>Zwei Ausgaben würden die Seite „%1“ schreiben: %2 und %3. Geben Sie einer von beiden einen eigenen Seitennamen.</translation>
    </message>
    <message>
        <source>Two outputs would write the file &quot;%1&quot;: %2 and %3. Give one of them a file name of its own.</source>
        <translation>Zwei Ausgaben würden die Datei „%1“ schreiben: %2 und %3. Geben Sie einer von beiden einen eigenen Dateinamen.</translation>
    </message>
    <message>
        <source>Two HTML5 outputs would write different pictures into the image folder &quot;%1&quot;: %2 and %3. Give one of them an image folder of its own (Image Output Path), or give both the same picture size, format, quality and level tiles.</source>
        <translation>Zwei HTML5-Ausgaben würden verschiedene Bilder in den Bildordner „%1“ schreiben: %2 und %3. Geben Sie einer von beiden einen eigenen Bildordner (Ausgabeordner der Bilder) oder beiden dieselbe Bildgröße, dasselbe Format, dieselbe Qualität und dieselben Kacheln.</translation>
    </message>
    <message>
        <source>Two HTML5 outputs would write different pictures into one image folder: &quot;%1&quot; of %2 and &quot;%3&quot; of %4 are the same folder. Give one of them an image folder of its own (Image Output Path), or give both the same picture size, format, quality and level tiles.</source>
        <translation>Zwei HTML5-Ausgaben würden verschiedene Bilder in einen Bildordner schreiben: „%1“ von %2 und „%3“ von %4 sind derselbe Ordner. Geben Sie einer von beiden einen eigenen Bildordner (Ausgabeordner der Bilder) oder beiden dieselbe Bildgröße, dasselbe Format, dieselbe Qualität und dieselben Kacheln.</translation>
    </message>
    <message>
        <source>Two outputs would write different level tiles under the name &quot;%1&quot;: %2 and %3. Give one of them a tile name of its own, or give both the same levels, tile size, overlap and quality.</source>
        <translation>Zwei Ausgaben würden verschiedene Kacheln unter dem Namen „%1“ schreiben: %2 und %3. Geben Sie einer von beiden einen eigenen Kachelnamen oder beiden dieselben Stufen, dieselbe Kachelgröße, Überlappung und Qualität.</translation>
    </message>
    <message>
        <source>Two outputs would write different level tiles under one name: &quot;%1&quot; of %2 and &quot;%3&quot; of %4 name the same files. Give one of them a tile name of its own, or give both the same levels, tile size, overlap and quality.</source>
        <translation>Zwei Ausgaben würden verschiedene Kacheln unter einem Namen schreiben: „%1“ von %2 und „%3“ von %4 bezeichnen dieselben Dateien. Geben Sie einer von beiden einen eigenen Kachelnamen oder beiden dieselben Stufen, dieselbe Kachelgröße, Überlappung und Qualität.</translation>
    </message>
    <message>
        <source>Two outputs would write one page: &quot;%1&quot; of %2 and &quot;%3&quot; of %4 are the same file. Give one of them a page name of its own.</source>
        <translation>Zwei Ausgaben würden eine Seite schreiben: „%1“ von %2 und „%3“ von %4 sind dieselbe Datei. Geben Sie einer von beiden einen eigenen Seitennamen.</translation>
    </message>
    <message>
        <source>Two outputs would write one file: &quot;%1&quot; of %2 and &quot;%3&quot; of %4 are the same file. Give one of them a file name of its own.</source>
        <translation>Zwei Ausgaben würden eine Datei schreiben: „%1“ von %2 und „%3“ von %4 sind dieselbe Datei. Geben Sie einer von beiden einen eigenen Dateinamen.</translation>
    </message>
    <message>
        <source>The export would replace the project&apos;s own file &quot;%1&quot;: %2 writes it.</source>
        <translation>Der Export würde die eigene Datei „%1“ des Projekts ersetzen: %2 schreibt sie.</translation>
    </message>
    <message>
        <source>The export would replace the project&apos;s own file &quot;%1&quot;: &quot;%2&quot; of %3 is the same file.</source>
        <translation>Der Export würde die eigene Datei „%1“ des Projekts ersetzen: „%2“ von %3 ist dieselbe Datei.</translation>
    </message>
    <message>
        <source>Give the output an image folder of its own (Image Output Path).</source>
        <translation>Geben Sie der Ausgabe einen eigenen Bildordner (Ausgabeordner der Bilder).</translation>
    </message>
    <message>
        <source>Give the output a tile name of its own.</source>
        <translation>Geben Sie der Ausgabe einen eigenen Kachelnamen.</translation>
    </message>
    <message>
        <source>Give the output a page name of its own.</source>
        <translation>Geben Sie der Ausgabe einen eigenen Seitennamen.</translation>
    </message>
    <message>
        <source>Give the output a file name of its own.</source>
        <translation>Geben Sie der Ausgabe einen eigenen Dateinamen.</translation>
    </message>
    <message>
        <source>The export would write &quot;%1&quot; of %2 through a symbolic link that leads out of the output folder &quot;%3&quot;.</source>
        <translation>Der Export würde „%1“ von %2 über eine symbolische Verknüpfung schreiben, die aus dem Ausgabeordner „%3“ hinausführt.</translation>
    </message>
    <message>
        <source>Two names of %1 are one file: &quot;%2&quot; and &quot;%3&quot;. The export would write one over the other.</source>
        <translation>Zwei Namen von %1 sind eine Datei: „%2“ und „%3“. Der Export würde die eine über die andere schreiben.</translation>
    </message>
    <message>
        <source>The export would write &quot;%1&quot; of %2 through the dangling symbolic link &quot;%3&quot;, which points to nothing.</source>
        <translation>Der Export würde „%1“ von %2 über die verwaiste symbolische Verknüpfung „%3“ schreiben, die ins Leere zeigt.</translation>
    </message>
    <message>
        <source>The export cannot write &quot;%1&quot; of %2: %3.</source>
        <translation>Der Export kann „%1“ von %2 nicht schreiben: %3.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; cannot be read.</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The project &apos;%1&apos; names no pictures.</source>
        <translation>Das Projekt „%1“ nennt keine Bilder.</translation>
    </message>
    <message numerus="yes">
        <source>%n of the %1 cells of the project &apos;%2&apos; have no picture.</source>
        <translation>
            <numerusform>%n der %1 Zellen des Projekts „%2“ hat kein Bild.</numerusform>
            <numerusform>%n der %1 Zellen des Projekts „%2“ haben kein Bild.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TwPlayerSizes</name>
    <message>
        <source>The output pictures have no size (%1 x %2 pixels). The project needs pictures, and a crop of at least 1 x 1 pixels when cropping is on.</source>
        <translation>Die Ausgabebilder haben keine Größe (%1 x %2 Pixel). Das Projekt braucht Bilder und, wenn Beschneiden eingeschaltet ist, einen Ausschnitt von mindestens 1 x 1 Pixel.</translation>
    </message>
    <message>
        <source>The player window of %1 x %2 pixels cannot be made. Set a window width and height of at least 1 pixel; with the aspect ratio kept, the width must give a height of at least 1 pixel.</source>
        <translation>Das Player-Fenster von %1 x %2 Pixeln kann nicht angelegt werden. Stellen Sie eine Fensterbreite und -höhe von mindestens 1 Pixel ein; bei beibehaltenem Seitenverhältnis muss die Breite eine Höhe von mindestens 1 Pixel ergeben.</translation>
    </message>
    <message>
        <source>Frames of %1 x %2 pixels cannot be made. Set a tile width, or a maximum zoom, that gives frames of at least 1 x 1 pixels.</source>
        <translation>Bilder von %1 x %2 Pixeln können nicht erzeugt werden. Stellen Sie eine Kachelbreite oder einen maximalen Zoom ein, der Bilder von mindestens 1 x 1 Pixel ergibt.</translation>
    </message>
    <message>
        <source>The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a side. Set a smaller window width and height, at most %3 pixels each.</source>
        <translation>Das Player-Fenster von %1 x %2 Pixeln ist zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite. Stellen Sie eine kleinere Fensterbreite und -höhe ein, höchstens je %3 Pixel.</translation>
    </message>
    <message>
        <source>The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a side. Set a window width of at most %4 pixels; with the aspect ratio kept, the height follows from it.</source>
        <translation>Das Player-Fenster von %1 x %2 Pixeln ist zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite. Stellen Sie eine Fensterbreite von höchstens %4 Pixeln ein; bei beibehaltenem Seitenverhältnis ergibt sich die Höhe daraus.</translation>
    </message>
    <message>
        <source>The player window of %1 x %2 pixels is too large: this output allows at most %3 pixels a side, and no window width gives a height within that in the aspect ratio of the output pictures (%4 x %5 pixels). Switch off keeping the aspect ratio, or crop the pictures.</source>
        <translation>Das Player-Fenster von %1 x %2 Pixeln ist zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite, und im Seitenverhältnis der Ausgabebilder (%4 x %5 Pixel) ergibt keine Fensterbreite eine Höhe innerhalb dieser Grenze. Schalten Sie das Beibehalten des Seitenverhältnisses aus oder beschneiden Sie die Bilder.</translation>
    </message>
    <message>
        <source>Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side. Set a maximum zoom of at most %4.</source>
        <translation>Bilder von %1 x %2 Pixeln sind zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite. Stellen Sie einen maximalen Zoom von höchstens %4 ein.</translation>
    </message>
    <message>
        <source>Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side. Set a tile width of at most %4 pixels, with the automatic tile width switched off.</source>
        <translation>Bilder von %1 x %2 Pixeln sind zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite. Stellen Sie eine Kachelbreite von höchstens %4 Pixeln ein und schalten Sie die automatische Kachelbreite aus.</translation>
    </message>
    <message>
        <source>Frames of %1 x %2 pixels are too large: this output allows at most %3 pixels a side, and no tile width gives frames within that in the aspect ratio of the output pictures (%4 x %5 pixels). Crop the pictures.</source>
        <translation>Bilder von %1 x %2 Pixeln sind zu groß: Diese Ausgabe erlaubt höchstens %3 Pixel je Seite, und im Seitenverhältnis der Ausgabebilder (%4 x %5 Pixel) ergibt keine Kachelbreite Bilder innerhalb dieser Grenze. Beschneiden Sie die Bilder.</translation>
    </message>
</context>
<context>
    <name>TwPtpCameraControl</name>
    <message>
        <source>PTP</source>
        <translation>PTP</translation>
    </message>
    <message>
        <source>The camera session could not be opened: 0x%1, %2</source>
        <translation>Die Kamerasitzung konnte nicht geöffnet werden: 0x%1, %2</translation>
    </message>
    <message>
        <source>The picture %1 on the camera is too large to download (%2 bytes).</source>
        <translation>Das Bild %1 auf der Kamera ist zu groß zum Herunterladen (%2 Byte).</translation>
    </message>
    <message>
        <source>Take image error: 0x%1, %2</source>
        <translation>Fehler bei der Aufnahme: 0x%1, %2</translation>
    </message>
    <message>
        <source>Liveview prohibited - 0b%1, %2</source>
        <translation>Live-Bild nicht erlaubt - 0b%1, %2</translation>
    </message>
    <message>
        <source>Nikon Live view not supported</source>
        <translation>Nikon-Live-Bild wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Live view started.</source>
        <translation>Live-Bild gestartet.</translation>
    </message>
    <message>
        <source>Start Live view error: 0x%1, %2</source>
        <translation>Fehler beim Start des Live-Bilds: 0x%1, %2</translation>
    </message>
    <message>
        <source>Live view stopped.</source>
        <translation>Live-Bild beendet.</translation>
    </message>
    <message>
        <source>Focus error: %1</source>
        <translation>Fokusfehler: %1</translation>
    </message>
    <message>
        <source>Model: %1, %2 #%3</source>
        <translation>Modell: %1, %2 #%3</translation>
    </message>
    <message>
        <source>Manufacturer: %1</source>
        <translation>Hersteller: %1</translation>
    </message>
    <message>
        <source>This camera does not announce new pictures: pictures taken with it arrive only through a watched folder or as images added by hand.</source>
        <translation>Diese Kamera meldet keine neuen Bilder: Mit ihr aufgenommene Bilder kommen nur über einen überwachten Ordner oder als von Hand hinzugefügte Bilder an.</translation>
    </message>
</context>
<context>
    <name>TwPtpCameraPropertyCompression</name>
    <message>
        <source>JPEG (basic)</source>
        <translation>JPEG (Basic)</translation>
    </message>
    <message>
        <source>JPEG (normal)</source>
        <translation>JPEG (Normal)</translation>
    </message>
    <message>
        <source>JPEG (fine)</source>
        <translation>JPEG (Fein)</translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>RAW</source>
        <translation>RAW</translation>
    </message>
    <message>
        <source>RAW + JPEG (basic)</source>
        <translation>RAW + JPEG (Basic)</translation>
    </message>
    <message>
        <source>RAW + JPEG (normal)</source>
        <translation>RAW + JPEG (Normal)</translation>
    </message>
    <message>
        <source>RAW + JPEG (fine)</source>
        <translation>RAW + JPEG (Fein)</translation>
    </message>
</context>
<context>
    <name>TwPtpCameraPropertyProgramMode</name>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>Aperture Priority</source>
        <translation>Zeitautomatik</translation>
    </message>
    <message>
        <source>Shutter Priority</source>
        <translation>Blendenautomatik</translation>
    </message>
    <message>
        <source>Program Creative</source>
        <translation>Programm Kreativ</translation>
    </message>
    <message>
        <source>Program Action</source>
        <translation>Programm Action</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Porträt</translation>
    </message>
    <message>
        <source>[Scene mode] AUTO</source>
        <translation>[Motivprogramm] AUTO</translation>
    </message>
    <message>
        <source>[Scene mode] Portrait</source>
        <translation>[Motivprogramm] Porträt</translation>
    </message>
    <message>
        <source>[Scene mode] Landscape</source>
        <translation>[Motivprogramm] Landschaft</translation>
    </message>
    <message>
        <source>[Scene mode] Close up</source>
        <translation>[Motivprogramm] Nahaufnahme</translation>
    </message>
    <message>
        <source>[Scene mode] Sports</source>
        <translation>[Motivprogramm] Sport</translation>
    </message>
    <message>
        <source>[Scene mode] Night Portrait</source>
        <translation>[Motivprogramm] Nachtporträt</translation>
    </message>
    <message>
        <source>[Scene mode] Flash prohibition AUTO</source>
        <translation>[Motivprogramm] AUTO ohne Blitz</translation>
    </message>
    <message>
        <source>[Scene mode] Child</source>
        <translation>[Motivprogramm] Kinder</translation>
    </message>
    <message>
        <source>[Scene mode] SCENE</source>
        <translation>[Motivprogramm] SCENE</translation>
    </message>
    <message>
        <source>[EffectMode] EFFECT</source>
        <translation>[Effektmodus] EFFECT</translation>
    </message>
</context>
<context>
    <name>TwPtpCameraPropertyShutter</name>
    <message>
        <source>bulb</source>
        <translation>Bulb</translation>
    </message>
</context>
<context>
    <name>TwPtpCameraPropertyWhiteBalance</name>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>One-push Automatic</source>
        <translation>Automatik auf Knopfdruck</translation>
    </message>
    <message>
        <source>Daylight</source>
        <translation>Tageslicht</translation>
    </message>
    <message>
        <source>Florescent</source>
        <translation>Leuchtstofflampe</translation>
    </message>
    <message>
        <source>Tungsten</source>
        <translation>Glühlampe</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Blitz</translation>
    </message>
    <message>
        <source>Cloudy</source>
        <translation>Bewölkt</translation>
    </message>
    <message>
        <source>Shade</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Color temperature setting</source>
        <translation>Farbtemperatur einstellen</translation>
    </message>
    <message>
        <source>Preset manual</source>
        <translation>Manuelle Voreinstellung</translation>
    </message>
</context>
<context>
    <name>TwUsbPtpCameraControl</name>
    <message>
        <source>The camera %1 is in use by another program, typically the desktop&apos;s automatic photo import. Close that program or keep the photo import off the camera (see the README), then connect again.</source>
        <translation>Die Kamera %1 wird von einem anderen Programm benutzt, meist vom automatischen Fotoimport des Desktops. Schließen Sie dieses Programm oder halten Sie den Fotoimport von der Kamera fern (siehe README) und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>This user may not open the camera %1 (%2). Install the udev rule the README gives, then plug the camera in again.</source>
        <translation>Dieser Benutzer darf die Kamera %1 nicht öffnen (%2). Installieren Sie die udev-Regel aus der README und stecken Sie die Kamera dann erneut ein.</translation>
    </message>
    <message>
        <source>The camera %1 could not be opened: %2</source>
        <translation>Die Kamera %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The camera %1 is no longer connected (no device).</source>
        <translation>Die Kamera %1 ist nicht mehr angeschlossen (kein Gerät).</translation>
    </message>
    <message>
        <source>USB camera %1:%2</source>
        <translation>USB-Kamera %1:%2</translation>
    </message>
    <message>
        <source>The camera %1 does not answer, not even after a reset.</source>
        <translation>Die Kamera %1 antwortet nicht, auch nicht nach einem Zurücksetzen.</translation>
    </message>
</context>
<context>
    <name>TwWebCientThread</name>
    <message>
        <source>Integrated Web Server</source>
        <translation>Integrierter Webserver</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>List of prefixes for different base paths</source>
        <translation>Liste der Präfixe für die verschiedenen Basispfade</translation>
    </message>
    <message>
        <source>Current Directory:</source>
        <translation>Aktueller Ordner:</translation>
    </message>
    <message>
        <source>Directories:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>HTML Files:</source>
        <translation>HTML-Dateien:</translation>
    </message>
    <message>
        <source>Images:</source>
        <translation>Bilder:</translation>
    </message>
</context>
<context>
    <name>TwWebServerDialog</name>
    <message>
        <source>Restart Server</source>
        <translation>Server neu starten</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Speed Limit:</source>
        <translation>Geschwindigkeitsbegrenzung:</translation>
    </message>
    <message>
        <source>kByte/s</source>
        <translation>kByte/s</translation>
    </message>
    <message>
        <source>Integrated Web Server</source>
        <translation>Integrierter Webserver</translation>
    </message>
    <message>
        <source>Web Server Error: %1</source>
        <translation>Webserver-Fehler: %1</translation>
    </message>
    <message>
        <source>Address: &lt;a href=&quot;http://%1:%2/&quot;&gt;http://%1:%2/&lt;/a&gt;&lt;br&gt;
</source>
        <translation>Adresse: &lt;a href=&quot;http://%1:%2/&quot;&gt;http://%1:%2/&lt;/a&gt;&lt;br&gt;
</translation>
    </message>
    <message>
        <source>Warning: the server listens on every address, so other machines on the network can read the registered folders and packages.</source>
        <translation>Warnung: Der Server lauscht auf allen Adressen, daher können andere Rechner im Netz die registrierten Ordner und Pakete lesen.</translation>
    </message>
    <message>
        <source>The web server will serve every file in these folders and below:

%1

Serve them?</source>
        <translation>Der Webserver stellt jede Datei in diesen Ordnern und darunter bereit:

%1

Bereitstellen?</translation>
    </message>
</context>
<context>
    <name>TwXmlVrObject</name>
    <message>
        <source>The export was cancelled.</source>
        <translation>Der Export wurde abgebrochen.</translation>
    </message>
    <message>
        <source>There is no project or output to export.</source>
        <translation>Es gibt kein Projekt und keine Ausgabe zum Exportieren.</translation>
    </message>
    <message>
        <source>The output has no file name.</source>
        <translation>Die Ausgabe hat keinen Dateinamen.</translation>
    </message>
    <message>
        <source>The level tiles cannot be made: the tile size %1 x %2 is not above 0.</source>
        <translation>Die Stufenkacheln können nicht erzeugt werden: Die Kachelgröße %1 x %2 ist nicht größer als 0.</translation>
    </message>
    <message>
        <source>The level of %1 x %2 pixels would make too many tiles.</source>
        <translation>Die Stufe von %1 x %2 Pixeln ergäbe zu viele Kacheln.</translation>
    </message>
    <message>
        <source>The tile &apos;%1&apos; would lie outside the output folder &apos;%2&apos;; no tiles were written for it.</source>
        <translation>Die Kachel „%1“ läge außerhalb des Ausgabeordners „%2“; für sie wurden keine Kacheln geschrieben.</translation>
    </message>
    <message>
        <source>The tile &apos;%1&apos; could not be written: %2</source>
        <translation>Die Kachel „%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The frame %1 (&apos;%2&apos;) has no picture; it gets no level tiles.</source>
        <translation>Das Bild %1 („%2“) hat keine Bilddatei; es erhält keine Stufenkacheln.</translation>
    </message>
    <message>
        <source>The level of %1 x %2 pixels cannot be made. %3</source>
        <translation>Die Stufe von %1 x %2 Pixeln kann nicht erzeugt werden. %3</translation>
    </message>
    <message>
        <source>The level of %1 x %2 pixels could not be made: %3</source>
        <translation>Die Stufe von %1 x %2 Pixeln konnte nicht erzeugt werden: %3</translation>
    </message>
    <message>
        <source>The level %1 of frame %2 could not be processed: %3</source>
        <translation>Die Stufe %1 von Bild %2 konnte nicht bearbeitet werden: %3</translation>
    </message>
    <message>
        <source>The level tiles cannot be made: the tile size %1 is not above 0.</source>
        <translation>Die Stufenkacheln können nicht erzeugt werden: Die Kachelgröße %1 ist nicht größer als 0.</translation>
    </message>
    <message>
        <source>The level %1 has the width %2 and is skipped.</source>
        <translation>Die Stufe %1 hat die Breite %2 und wird übersprungen.</translation>
    </message>
    <message>
        <source>The picture of frame %1 (&apos;%2&apos;) could not be loaded; the frame gets no level tiles.</source>
        <translation>Das Bild %1 („%2“) konnte nicht geladen werden; es erhält keine Stufenkacheln.</translation>
    </message>
    <message>
        <source>The picture of frame %1 could not be processed: %2</source>
        <translation>Das Bild %1 konnte nicht bearbeitet werden: %2</translation>
    </message>
    <message numerus="yes">
        <source>%n frame picture(s) could not be loaded and got no level tiles, the first: &apos;%1&apos;.</source>
        <translation>
            <numerusform>%n Bild konnte nicht geladen werden und erhielt keine Stufenkacheln: „%1“.</numerusform>
            <numerusform>%n Bilder konnten nicht geladen werden und erhielten keine Stufenkacheln, das erste: „%1“.</numerusform>
        </translation>
    </message>
    <message>
        <source>The tile name &apos;%1&apos; is refused: %2 Tiles are written only inside the folder of the output file, &apos;%3&apos;.</source>
        <translation>Der Kachelname „%1“ wird abgelehnt: %2 Kacheln werden nur in den Ordner der Ausgabedatei geschrieben, „%3“.</translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>er ist leer.</translation>
    </message>
    <message>
        <source>it is an absolute path.</source>
        <translation>er ist ein absoluter Pfad.</translation>
    </message>
    <message>
        <source>it holds the parent folder &quot;..&quot;.</source>
        <translation>er enthält den übergeordneten Ordner „..“.</translation>
    </message>
    <message>
        <source>it leads outside the output folder.</source>
        <translation>er führt aus dem Ausgabeordner hinaus.</translation>
    </message>
</context>
<context>
    <name>WebEngineStart</name>
    <message>
        <source>The web engine&apos;s helper program %1 is missing (looked for: %2). Install Qt WebEngine completely, or name the program in the environment variable QTWEBENGINEPROCESS_PATH.</source>
        <translation>Das Hilfsprogramm %1 der Web-Engine fehlt (gesucht in: %2). Installieren Sie Qt WebEngine vollständig, oder nennen Sie das Programm in der Umgebungsvariablen QTWEBENGINEPROCESS_PATH.</translation>
    </message>
    <message>
        <source>The web engine does not run for the user root with its sandbox. Start the program as another user, or switch the sandbox off yourself (environment variable QTWEBENGINE_DISABLE_SANDBOX=1) if you accept the risk.</source>
        <translation>Die Web-Engine läuft für den Benutzer root nicht mit ihrer Sandbox. Starten Sie das Programm als anderer Benutzer, oder schalten Sie die Sandbox selbst ab (Umgebungsvariable QTWEBENGINE_DISABLE_SANDBOX=1), wenn Sie das Risiko tragen wollen.</translation>
    </message>
    <message>
        <source>The web engine finds no sandbox it can use: this system does not let programs create user namespaces. Allow them (for example the setting kernel.unprivileged_userns_clone), or switch the sandbox off yourself (environment variable QTWEBENGINE_DISABLE_SANDBOX=1) if you accept the risk.</source>
        <translation>Die Web-Engine findet keine Sandbox, die sie nutzen kann: Dieses System erlaubt Programmen keine eigenen Benutzer-Namensräume. Erlauben Sie sie (zum Beispiel mit der Einstellung kernel.unprivileged_userns_clone), oder schalten Sie die Sandbox selbst ab (Umgebungsvariable QTWEBENGINE_DISABLE_SANDBOX=1), wenn Sie das Risiko tragen wollen.</translation>
    </message>
    <message>
        <source>The web engine finds no sandbox it can use: its namespace sandbox is switched off by the switch --disable-namespace-sandbox (in QTWEBENGINE_CHROMIUM_FLAGS or the program&apos;s arguments). Remove that switch, or switch the sandbox off altogether yourself (environment variable QTWEBENGINE_DISABLE_SANDBOX=1) if you accept the risk.</source>
        <translation>Die Web-Engine findet keine Sandbox, die sie nutzen kann: Ihre Namensraum-Sandbox ist mit dem Schalter --disable-namespace-sandbox abgeschaltet (in QTWEBENGINE_CHROMIUM_FLAGS oder in den Argumenten des Programms). Entfernen Sie diesen Schalter, oder schalten Sie die Sandbox selbst ganz ab (Umgebungsvariable QTWEBENGINE_DISABLE_SANDBOX=1), wenn Sie das Risiko tragen wollen.</translation>
    </message>
</context>
</TS>
