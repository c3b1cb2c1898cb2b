<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CEditionSelectDlg</name>
    <message>
        <source>Devicetype</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Please select your connected type of device below:</source>
        <translation>Bitte wählen Sie aus den folgenden Ihren angeschlossenen Gerätetyp:</translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation>Nicht erneut fragen</translation>
    </message>
    <message>
        <source>No assembly description (*.asm) was found in these folders:
%1</source>
        <translation>In diesen Ordnern wurde keine Aufbaubeschreibung (*.asm) gefunden:
%1</translation>
    </message>
</context>
<context>
    <name>CPropPageAdd</name>
    <message>
        <source>Add</source>
        <translation>Ext</translation>
    </message>
    <message>
        <source>Repetitions</source>
        <translation>Wiederholungen</translation>
    </message>
    <message>
        <source>Bracketing</source>
        <translation>Bel.-Reihe</translation>
    </message>
    <message>
        <source>Camera Timings</source>
        <translation>Kamerazeiten</translation>
    </message>
    <message>
        <source>Preshoot time</source>
        <translation>Vorauslösezeit</translation>
    </message>
    <message>
        <source>Exposure time</source>
        <translation>Belichtungszeit</translation>
    </message>
    <message>
        <source>Recover time</source>
        <translation>Erholzeit</translation>
    </message>
    <message>
        <source>Additional Tweaks</source>
        <translation>Zusätzliche Einstellungen</translation>
    </message>
    <message>
        <source>Horizontal speed</source>
        <translation>Horiz. Geschwindigkeit</translation>
    </message>
    <message>
        <source>Vertical speed</source>
        <translation>Vertik. Geschwindigkeit</translation>
    </message>
</context>
<context>
    <name>CPropPageHZ</name>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>Optimize tile count</source>
        <translation>Bildanzahl optimieren</translation>
    </message>
    <message>
        <source>Quickshot</source>
        <translation>Schnellschussmodus</translation>
    </message>
    <message>
        <source>Meander</source>
        <translation>Mäandern</translation>
    </message>
    <message>
        <source>Horizontal field of vision</source>
        <translation>Horizontales Aufnahmefeld</translation>
    </message>
    <message>
        <source>Tile  count</source>
        <translation>Anzahl d. Haltepunkte</translation>
    </message>
    <message>
        <source>Twisting limitation</source>
        <translation>Verdrehlimit</translation>
    </message>
</context>
<context>
    <name>CPropPageLaser</name>
    <message>
        <source>Disto</source>
        <translation>Disto</translation>
    </message>
    <message>
        <source>Distance:</source>
        <translation>Entfernung:</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Measure</source>
        <translation>Messen</translation>
    </message>
    <message>
        <source>Measure the distance and switch the laser pointer on</source>
        <translation>Entfernung messen und den Laserpointer einschalten</translation>
    </message>
</context>
<context>
    <name>CPropPageMain</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Start or continue the recording</source>
        <translation>Aufnahme starten oder fortsetzen</translation>
    </message>
    <message>
        <source>Pause; while paused: back to the last resume point</source>
        <translation>Pause; in der Pause: zurück zum letzten Wiederaufsetzpunkt</translation>
    </message>
    <message>
        <source>Abort the recording</source>
        <translation>Aufnahme abbrechen</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Programm beenden</translation>
    </message>
    <message>
        <source>Load a profile from a file</source>
        <translation>Profil aus einer Datei laden</translation>
    </message>
    <message>
        <source>Save the script as a profile</source>
        <translation>Skript als Profil speichern</translation>
    </message>
    <message>
        <source>Release the camera</source>
        <translation>Kamera auslösen</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>The key &quot;%1&quot; of %2 is not understood; it is ignored.</source>
        <translation>Die Taste &quot;%1&quot; von %2 ist unbekannt und wird übergangen.</translation>
    </message>
    <message>
        <source>it names operation %1, but the script has %2</source>
        <translation>sie nennt Schritt %1, das Skript hat aber %2</translation>
    </message>
    <message>
        <source>no port is configured</source>
        <translation>es ist keine Schnittstelle eingestellt</translation>
    </message>
    <message>
        <source>the bus did not accept it</source>
        <translation>der Bus hat sie nicht angenommen</translation>
    </message>
    <message>
        <source>The recording cannot be resumed from %1: %2.</source>
        <translation>Die Aufnahme kann nicht aus %1 fortgesetzt werden: %2.</translation>
    </message>
    <message>
        <source>The recording worker could not be started.</source>
        <translation>Die Aufnahme konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The hibernation file %1 cannot be written: %2</source>
        <translation>Die Datei %1 zum Einfrieren kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The script cannot be computed from the settings: %1</source>
        <translation>Das Skript kann aus den Einstellungen nicht berechnet werden: %1</translation>
    </message>
    <message>
        <source>The profile &quot;%1&quot; was not saved. %2</source>
        <translation>Das Profil &quot;%1&quot; wurde nicht gespeichert. %2</translation>
    </message>
    <message>
        <source>START</source>
        <translation>START</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbruch</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Shot</source>
        <translation>Auslösung</translation>
    </message>
    <message>
        <source>Port: sending</source>
        <translation>Schnittstelle: sendet</translation>
    </message>
    <message>
        <source>Port: receiving</source>
        <translation>Schnittstelle: empfängt</translation>
    </message>
    <message>
        <source>Battery of the head</source>
        <translation>Akku des Kopfes</translation>
    </message>
    <message>
        <source>Power of the PC</source>
        <translation>Stromversorgung des PCs</translation>
    </message>
    <message>
        <source>%1
All ports are searched.</source>
        <translation>%1
Alle Schnittstellen werden durchsucht.</translation>
    </message>
    <message>
        <source>%1 (the ports tried failed as before)</source>
        <translation>%1 (die versuchten Schnittstellen scheiterten wie zuvor)</translation>
    </message>
    <message>
        <source>No serial port from COM1 to COM99 could be opened.</source>
        <translation>Keine serielle Schnittstelle von COM1 bis COM99 ließ sich öffnen.</translation>
    </message>
    <message>
        <source>%1: no serial port</source>
        <translation>%1: keine serielle Schnittstelle</translation>
    </message>
    <message>
        <source>%1: cannot be opened (%2)</source>
        <translation>%1: lässt sich nicht öffnen (%2)</translation>
    </message>
    <message>
        <source>%1: no module answered</source>
        <translation>%1: kein Modul hat geantwortet</translation>
    </message>
    <message>
        <source>%1: the search was cut short</source>
        <translation>%1: die Suche wurde abgebrochen</translation>
    </message>
    <message>
        <source>%1: the head answered</source>
        <translation>%1: der Kopf hat geantwortet</translation>
    </message>
    <message numerus="yes">
        <source>and %n more port(s)</source>
        <translation>
            <numerusform>und %n weitere Schnittstelle</numerusform>
            <numerusform>und %n weitere Schnittstellen</numerusform>
        </translation>
    </message>
    <message>
        <source>A recording is paused. Close the program? The recording is kept and continues where it stands at the next start.</source>
        <translation>Eine Aufnahme ist angehalten. Programm beenden? Die Aufnahme bleibt erhalten und geht beim nächsten Start dort weiter, wo sie steht.</translation>
    </message>
    <message>
        <source>A recording is running. Close the program? The recording is stopped and the drives are parked.</source>
        <translation>Eine Aufnahme läuft. Programm beenden? Die Aufnahme wird abgebrochen, und die Antriebe werden geparkt.</translation>
    </message>
</context>
<context>
    <name>CPropPageRemote</name>
    <message>
        <source>Man</source>
        <translation>Man</translation>
    </message>
    <message>
        <source>Go horizontal</source>
        <translation>Horizontal anfahren</translation>
    </message>
    <message>
        <source>Move the horizontal drive to the target angle</source>
        <translation>Den horizontalen Antrieb auf den Zielwinkel fahren</translation>
    </message>
    <message>
        <source>Go vertical</source>
        <translation>Vertikal anfahren</translation>
    </message>
    <message>
        <source>Move the vertical drive to the target angle</source>
        <translation>Den vertikalen Antrieb auf den Zielwinkel fahren</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Nullpunkt</translation>
    </message>
    <message>
        <source>Make the current horizontal position the zero</source>
        <translation>Die aktuelle horizontale Position zum Nullpunkt machen</translation>
    </message>
    <message>
        <source>Shot</source>
        <translation>Auslösung</translation>
    </message>
    <message>
        <source>Release the camera at this position; pressed again: stop</source>
        <translation>Kamera an dieser Position auslösen; erneut gedrückt: anhalten</translation>
    </message>
    <message>
        <source>Release series</source>
        <translation>Auslöseserie</translation>
    </message>
    <message>
        <source>Phase of the release series: waiting, pre-shot, release</source>
        <translation>Phase der Auslöseserie: Warten, Vorauslösung, Auslösung</translation>
    </message>
    <message>
        <source>Turntable pad</source>
        <translation>Drehteller-Steuerkreuz</translation>
    </message>
    <message>
        <source>Turn left, stop, turn right (also the Left and Right keys)</source>
        <translation>Links drehen, anhalten, rechts drehen (auch mit den Tasten Links und Rechts)</translation>
    </message>
    <message>
        <source>Direction pad</source>
        <translation>Steuerkreuz</translation>
    </message>
    <message>
        <source>Turn left or right, tilt up or down, stop in the middle (also the arrow keys)</source>
        <translation>Links oder rechts drehen, nach oben oder unten neigen, in der Mitte anhalten (auch mit den Pfeiltasten)</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Einzoomen</translation>
    </message>
    <message>
        <source>One millimetre longer focal length</source>
        <translation>Einen Millimeter längere Brennweite</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Auszoomen</translation>
    </message>
    <message>
        <source>One millimetre shorter focal length</source>
        <translation>Einen Millimeter kürzere Brennweite</translation>
    </message>
</context>
<context>
    <name>CPropPageVZ</name>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Twistermode</source>
        <translation>Twistermodus</translation>
    </message>
    <message>
        <source>Upper angle border</source>
        <translation>Oberere Winkelbegrenzung</translation>
    </message>
    <message>
        <source>Lower angle border</source>
        <translation>Untere Winkelbegrenzung</translation>
    </message>
    <message>
        <source>Stopover count</source>
        <translation>Anzahl d. Haltepunkte</translation>
    </message>
</context>
<context>
    <name>CPropPageZoom</name>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Lens:</source>
        <translation>Objektiv:</translation>
    </message>
</context>
<context>
    <name>CRecordingThread</name>
    <message>
        <source>Recording stopped: the connection to the head was lost</source>
        <translation>Aufnahme angehalten: die Verbindung zum Kopf ist verloren</translation>
    </message>
    <message>
        <source>Recording aborted</source>
        <translation>Aufnahme abgebrochen</translation>
    </message>
</context>
<context>
    <name>CSaveAs</name>
    <message>
        <source>Save as...</source>
        <translation>Speichern als...</translation>
    </message>
    <message>
        <source>Please enter a name for the profile.</source>
        <translation>Bitte geben Sie einen Namen für das Profil ein.</translation>
    </message>
    <message>
        <source>A profile name must not contain &quot;/&quot; or &quot;..&quot;.</source>
        <translation>Ein Profilname darf weder &quot;/&quot; noch &quot;..&quot; enthalten.</translation>
    </message>
    <message>
        <source>A profile name must not contain control characters.</source>
        <translation>Ein Profilname darf keine Steuerzeichen enthalten.</translation>
    </message>
</context>
<context>
    <name>CVantorModularApp</name>
    <message>
        <source>%1 cannot be created: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be kept as %2: %3</source>
        <translation>%1 kann nicht als %2 aufbewahrt werden: %3</translation>
    </message>
    <message>
        <source>%1 cannot be replaced: %2</source>
        <translation>%1 kann nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read: %2. The program goes on with the default settings.</source>
        <translation>Die Einstellungsdatei %1 kann nicht gelesen werden: %2. Das Programm arbeitet mit den Standardeinstellungen weiter.</translation>
    </message>
    <message>
        <source>The edition name &quot;%1&quot; is no file name; it is taken as none.</source>
        <translation>Der Editionsname &quot;%1&quot; ist kein Dateiname; er wird ignoriert.</translation>
    </message>
    <message>
        <source>The assembly file %1 cannot be read: %2</source>
        <translation>Die Aufbaudatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The script file %1 cannot be read: %2. The program starts with an empty script.</source>
        <translation>Die Skriptdatei %1 kann nicht gelesen werden: %2. Das Programm beginnt mit einem leeren Skript.</translation>
    </message>
    <message>
        <source>The script was not saved. %1</source>
        <translation>Das Skript wurde nicht gespeichert. %1</translation>
    </message>
    <message>
        <source>The settings were not saved. %1</source>
        <translation>Die Einstellungen wurden nicht gespeichert. %1</translation>
    </message>
    <message>
        <source>The log file %1 cannot be opened: %2</source>
        <translation>Die Protokolldatei %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>No assembly description (*.asm) was found, and the program cannot run without one. Folders searched:
%1</source>
        <translation>Es wurde keine Aufbaubeschreibung (*.asm) gefunden, und ohne sie kann das Programm nicht laufen. Durchsuchte Ordner:
%1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>unbekannte Option &quot;%1&quot;</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;: the program opens no files</source>
        <translation>unerwartetes Argument &quot;%1&quot;: das Programm öffnet keine Dateien</translation>
    </message>
    <message>
        <source>Usage: %1 [--help | --version]
Controls a modular motorised panoramic head from its window.

  -h, --help     show this help and end
  -v, --version  show the version and end

Settings, assembly descriptions and scripts are kept in the folder
VANTORmodular of your Documents folder. The window needs a display
(DISPLAY or WAYLAND_DISPLAY, or a platform in QT_QPA_PLATFORM).
</source>
        <translation>Aufruf: %1 [--help | --version]
Steuert einen modularen motorisierten Panoramakopf über sein Fenster.

  -h, --help     diese Hilfe zeigen und beenden
  -v, --version  die Version zeigen und beenden

Einstellungen, Aufbaubeschreibungen und Skripte liegen im Ordner
VANTORmodular Ihres Dokumente-Ordners. Das Fenster braucht eine Anzeige
(DISPLAY oder WAYLAND_DISPLAY, oder eine Plattform in QT_QPA_PLATFORM).
</translation>
    </message>
    <message>
        <source>%1: the window needs a display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty). Start the program on the desktop.
</source>
        <translation>%1: Das Fenster braucht eine Anzeige, und keine ist gesetzt (DISPLAY und WAYLAND_DISPLAY sind leer). Starten Sie das Programm auf dem Desktop.
</translation>
    </message>
    <message>
        <source>Try &quot;%1 --help&quot; for more information.
</source>
        <translation>Mehr dazu mit &quot;%1 --help&quot;.
</translation>
    </message>
</context>
<context>
    <name>HibernationFile</name>
    <message>
        <source>there is nothing to write</source>
        <translation>es gibt nichts zu schreiben</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>die Datei ist zu groß</translation>
    </message>
    <message>
        <source>the file is too short</source>
        <translation>die Datei ist zu kurz</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>kein Speicher mehr frei</translation>
    </message>
</context>
<context>
    <name>VantorStrings</name>
    <message>
        <source>Searching for VANTORmodular...</source>
        <extracomment>201</extracomment>
        <translation>Suche nach VANTORmodular...</translation>
    </message>
    <message>
        <source>Initialization failed</source>
        <extracomment>202</extracomment>
        <translation>Initialisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Initialization successfully completed.</source>
        <extracomment>203</extracomment>
        <translation>Initialisierung erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Last used configuration</source>
        <extracomment>204</extracomment>
        <translation>Zuletzt verwendete Konfiguration</translation>
    </message>
    <message>
        <source>Recording started</source>
        <extracomment>205</extracomment>
        <translation>Aufnahme gestartet</translation>
    </message>
    <message>
        <source>Recording paused</source>
        <extracomment>206</extracomment>
        <translation>Aufnahme angehalten</translation>
    </message>
    <message>
        <source>Unknown operation</source>
        <extracomment>207</extracomment>
        <translation>Unbekannte Operation</translation>
    </message>
    <message>
        <source>Moving horizontal to</source>
        <extracomment>208</extracomment>
        <translation>Horizontal fahren nach</translation>
    </message>
    <message>
        <source>Moving vertical to</source>
        <extracomment>209</extracomment>
        <translation>Vertikal fahren nach</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <extracomment>210</extracomment>
        <translation>Warten...</translation>
    </message>
    <message>
        <source>Waiting on camera</source>
        <extracomment>211</extracomment>
        <translation>Warten auf die Kamera</translation>
    </message>
    <message>
        <source>Preshot</source>
        <extracomment>212</extracomment>
        <translation>Vorauslösung</translation>
    </message>
    <message>
        <source>Shot</source>
        <extracomment>213</extracomment>
        <translation>Auslösung</translation>
    </message>
    <message>
        <source>Release</source>
        <extracomment>214</extracomment>
        <translation>Freigabe</translation>
    </message>
    <message>
        <source>Recording successfully finished</source>
        <extracomment>215</extracomment>
        <translation>Aufnahme erfolgreich beendet</translation>
    </message>
    <message>
        <source>Recording is being interrupted</source>
        <extracomment>216</extracomment>
        <translation>Aufnahme wird unterbrochen</translation>
    </message>
    <message>
        <source>Recording is being canceled</source>
        <extracomment>217</extracomment>
        <translation>Aufnahme wird abgebrochen</translation>
    </message>
    <message>
        <source>This file already exists. Do you want to overwrite it ?</source>
        <extracomment>218 (the extension of script and profile files; not translated) 219</extracomment>
        <translation>Diese Datei existiert bereits. Wollen Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>The specified file could not be opened.</source>
        <extracomment>220</extracomment>
        <translation>Die angegebene Datei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Computation in progress... please wait</source>
        <extracomment>221</extracomment>
        <translation>Berechnung läuft... bitte warten</translation>
    </message>
    <message>
        <source>Profilefile (*.txt)|*.txt||</source>
        <extracomment>222</extracomment>
        <translation>Profildatei (*.txt)|*.txt||</translation>
    </message>
    <message>
        <source>VANTORmodular 1.0
Control of modular motorised panoramic heads</source>
        <extracomment>223</extracomment>
        <translation>VANTORmodular 1.0
Steuerung modularer motorisierter Panoramaköpfe</translation>
    </message>
    <message>
        <source>Hibernating the recording...</source>
        <extracomment>224</extracomment>
        <translation>Aufnahme wird eingefroren...</translation>
    </message>
    <message>
        <source>Resuming from hibernation...</source>
        <extracomment>225</extracomment>
        <translation>Fortsetzen nach dem Einfrieren...</translation>
    </message>
    <message>
        <source>Going back to:</source>
        <extracomment>226</extracomment>
        <translation>Zurück zu:</translation>
    </message>
    <message>
        <source>Parking the drives...</source>
        <extracomment>227</extracomment>
        <translation>Antriebe werden geparkt...</translation>
    </message>
    <message>
        <source>Reference run...</source>
        <extracomment>228</extracomment>
        <translation>Referenzfahrt...</translation>
    </message>
    <message>
        <source>Moving drive %d to %.02f°</source>
        <extracomment>229</extracomment>
        <translation>Antrieb %d fährt nach %.02f°</translation>
    </message>
    <message>
        <source>Moving zoom to </source>
        <extracomment>230</extracomment>
        <translation>Zoom fahren nach </translation>
    </message>
    <message>
        <source>Set Iris to </source>
        <extracomment>231 (the extension of lens files; not translated) 232</extracomment>
        <translation>Blende setzen auf </translation>
    </message>
    <message>
        <source>Set Lensfocus to </source>
        <extracomment>233</extracomment>
        <translation>Fokus setzen auf </translation>
    </message>
    <message>
        <source><byte value="xd"/>
Stepwidth: %.02lf°</source>
        <extracomment>234</extracomment>
        <translation><byte value="xd"/>
Schrittweite: %.02lf°</translation>
    </message>
    <message>
        <source>Focal Length for full frame (10%% Overl.):<byte value="xd"/>
Portrait:	f &lt; %d mm<byte value="xd"/>
Landscape: 	f &lt; %d mm</source>
        <extracomment>235</extracomment>
        <translation>Brennweite für Vollformat (10%% Überl.):<byte value="xd"/>
Hochformat:	f &lt; %d mm<byte value="xd"/>
Querformat: 	f &lt; %d mm</translation>
    </message>
    <message>
        <source>Line stops: %s<byte value="xd"/>
</source>
        <extracomment>236</extracomment>
        <translation>Zeilen: %s<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>Preparing synchronous Preshot</source>
        <extracomment>237</extracomment>
        <translation>Synchrone Vorauslösung wird vorbereitet</translation>
    </message>
    <message>
        <source>Preparing synchronous Shot</source>
        <extracomment>238</extracomment>
        <translation>Synchrone Auslösung wird vorbereitet</translation>
    </message>
    <message>
        <source>The operation is not supported.</source>
        <extracomment>239</extracomment>
        <translation>Die Operation wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>Programming H-Sync signal</source>
        <extracomment>240</extracomment>
        <translation>H-Sync-Signal wird programmiert</translation>
    </message>
    <message>
        <source>Doing quickshot...</source>
        <extracomment>241</extracomment>
        <translation>Schnellschuss...</translation>
    </message>
    <message>
        <source>Direct Datatransfer</source>
        <extracomment>242</extracomment>
        <translation>Direkte Datenübertragung</translation>
    </message>
    <message>
        <source>Doing Twister...</source>
        <extracomment>243</extracomment>
        <translation>Twister...</translation>
    </message>
    <message>
        <source>Stop&apos;n&apos;Go</source>
        <extracomment>244</extracomment>
        <translation>Einzelschritt</translation>
    </message>
    <message>
        <source>Script %s loaded</source>
        <extracomment>245</extracomment>
        <translation>Skript %s geladen</translation>
    </message>
    <message>
        <source>Script %s contains errors</source>
        <extracomment>246</extracomment>
        <translation>Skript %s enthält Fehler</translation>
    </message>
    <message>
        <source>Manual</source>
        <extracomment>247</extracomment>
        <translation>Manuell</translation>
    </message>
</context>
</TS>
