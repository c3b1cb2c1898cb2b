<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
</context>
</TS>
