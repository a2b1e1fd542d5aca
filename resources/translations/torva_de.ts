<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Engine</name>
    <message>
        <source>Not a ZIP archive</source>
        <translation>Kein ZIP-Archiv</translation>
    </message>
    <message>
        <source>The central directory is damaged</source>
        <translation>Das zentrale Verzeichnis ist beschädigt</translation>
    </message>
    <message>
        <source>CRC-32 or size mismatch</source>
        <translation>CRC-32 oder Größe stimmt nicht</translation>
    </message>
    <message>
        <source>the data is damaged (CRC-32 or size mismatch)</source>
        <translation>die Daten sind beschädigt (CRC-32 oder Größe stimmt nicht)</translation>
    </message>
    <message>
        <source>encrypted, no password</source>
        <translation>verschlüsselt, kein Passwort</translation>
    </message>
    <message>
        <source>strong encryption not supported</source>
        <translation>starke Verschlüsselung wird nicht unterstützt</translation>
    </message>
    <message>
        <source>the target lies outside the extraction folder</source>
        <translation>das Ziel liegt außerhalb des Zielordners</translation>
    </message>
    <message>
        <source>the name names no file</source>
        <translation>der Name bezeichnet keine Datei</translation>
    </message>
    <message>
        <source>the name is an absolute path</source>
        <translation>der Name ist ein absoluter Pfad</translation>
    </message>
    <message>
        <source>the name holds a NUL byte</source>
        <translation>der Name enthält ein NUL-Byte</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Fehler beim Lesen</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Fehler beim Schreiben</translation>
    </message>
    <message>
        <source>No archive is open</source>
        <translation>Kein Archiv geöffnet</translation>
    </message>
    <message>
        <source>No password to encrypt the added entries with</source>
        <translation>Kein Passwort zum Verschlüsseln der hinzugefügten Einträge</translation>
    </message>
    <message>
        <source>The archive comment is longer than 65535 bytes</source>
        <translation>Der Archivkommentar ist länger als 65535 Bytes</translation>
    </message>
    <message>
        <source>An archive cannot be rewritten into itself</source>
        <translation>Ein Archiv kann nicht in sich selbst neu geschrieben werden</translation>
    </message>
    <message>
        <source>Unable to create directory</source>
        <translation>Ordner kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>TExtractReport</name>
    <message>
        <source>1 entry of &quot;%1&quot; was not extracted into &quot;%2&quot;: its name leads outside that folder or through a symbolic link.</source>
        <translation>1 Eintrag von „%1“ wurde nicht nach „%2“ entpackt: Sein Name führt aus diesem Ordner heraus oder über eine symbolische Verknüpfung.</translation>
    </message>
    <message>
        <source>%1 entries of &quot;%2&quot; were not extracted into &quot;%3&quot;: their names lead outside that folder or through a symbolic link.</source>
        <translation>%1 Einträge von „%2“ wurden nicht nach „%3“ entpackt: Ihre Namen führen aus diesem Ordner heraus oder über eine symbolische Verknüpfung.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not extracted whole into &quot;%2&quot;.

</source>
        <translation>„%1“ wurde nicht vollständig nach „%2“ entpackt.

</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):
</source>
        <translation>1 Eintrag wurde nicht entpackt: Seine Daten sind beschädigt (CRC-32 oder Größe stimmt nicht):
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their data is damaged (CRC-32 or size mismatch):
</source>
        <translation>%1 Einträge wurden nicht entpackt: Ihre Daten sind beschädigt (CRC-32 oder Größe stimmt nicht):
</translation>
    </message>
    <message>
        <source>1 entry was not extracted because of an error:
</source>
        <translation>1 Eintrag wurde wegen eines Fehlers nicht entpackt:
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted because of errors:
</source>
        <translation>%1 Einträge wurden wegen Fehlern nicht entpackt:
</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its name leads outside the chosen folder or through a symbolic link.</source>
        <translation>1 Eintrag wurde nicht entpackt: Sein Name führt aus dem gewählten Ordner heraus oder über eine symbolische Verknüpfung.</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their names lead outside the chosen folder or through a symbolic link.</source>
        <translation>%1 Einträge wurden nicht entpackt: Ihre Namen führen aus dem gewählten Ordner heraus oder über eine symbolische Verknüpfung.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Torva Demo Application</source>
        <translation>Torva-Demoanwendung</translation>
    </message>
    <message>
        <source>    &amp;New    </source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Save as</source>
        <translation>&amp;Speichern unter</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Extract</source>
        <translation>&amp;Entpacken</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Anze&amp;igen</translation>
    </message>
    <message>
        <source>Note&amp;pad</source>
        <translation>Edi&amp;tor</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Find Fi&amp;le:</source>
        <translation>Datei s&amp;uchen:</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>&amp;Wildcard: </source>
        <translation>&amp;Muster: </translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtern</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>Abwählen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Act&amp;ions</source>
        <translation>&amp;Aktionen</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>&amp;New Zip Archive</source>
        <translation>&amp;Neues ZIP-Archiv</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Open Zip Archive</source>
        <translation>ZIP-Archiv ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save Zip Archive as</source>
        <translation>ZIP-Archiv &amp;speichern unter</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Test Zip Archive Integrity</source>
        <translation>ZIP-Archiv auf Fehler &amp;prüfen</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>&amp;Close Zip Archive</source>
        <translation>ZIP-Archiv sch&amp;ließen</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Ctrl+A</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>&amp;Invert Selection</source>
        <translation>Auswahl &amp;umkehren</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>&amp;Add Files to Zip</source>
        <translation>Dateien zum Archiv &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>Ctrl+Alt+S</source>
        <translation>Ctrl+Alt+S</translation>
    </message>
    <message>
        <source>&amp;Extract Selected Files</source>
        <translation>Ausgewählte Dateien &amp;entpacken</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>E&amp;xtract All Files</source>
        <translation>Alle Dateien ent&amp;packen</translation>
    </message>
    <message>
        <source>Ctrl+Alt+A</source>
        <translation>Ctrl+Alt+A</translation>
    </message>
    <message>
        <source>Delete Selected Files</source>
        <translation>Ausgewählte Dateien löschen</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Find &amp;File</source>
        <translation>Datei &amp;suchen</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>Large Icons</source>
        <translation>Große Symbole</translation>
    </message>
    <message>
        <source>Small Icons</source>
        <translation>Kleine Symbole</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>&amp;Add Files</source>
        <translation>Dateien &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Insert file in selected folder</source>
        <translation>Datei in den ausgewählten Ordner einfügen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Up One Folder</source>
        <translation>Eine Ebene &amp;nach oben</translation>
    </message>
    <message>
        <source>Alt+Up</source>
        <translation>Alt+Up</translation>
    </message>
    <message>
        <source>Archive &amp;Comment...</source>
        <translation>Archiv&amp;kommentar...</translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation>Ordner löschen</translation>
    </message>
    <message>
        <source>Torva</source>
        <translation>Torva</translation>
    </message>
    <message>
        <source>Browse, test and edit a ZIP archive</source>
        <translation>Ein ZIP-Archiv durchsuchen, prüfen und bearbeiten</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>The main commands</source>
        <translation>Die wichtigsten Befehle</translation>
    </message>
    <message>
        <source>Creates a new, empty archive</source>
        <translation>Legt ein neues, leeres Archiv an</translation>
    </message>
    <message>
        <source>Opens an archive</source>
        <translation>Öffnet ein Archiv</translation>
    </message>
    <message>
        <source>Saves the archive under another name</source>
        <translation>Speichert das Archiv unter einem anderen Namen</translation>
    </message>
    <message>
        <source>Adds files to the archive</source>
        <translation>Fügt dem Archiv Dateien hinzu</translation>
    </message>
    <message>
        <source>Extracts the selected entries</source>
        <translation>Entpackt die ausgewählten Einträge</translation>
    </message>
    <message>
        <source>Opens the selected entry with its program</source>
        <translation>Öffnet den ausgewählten Eintrag mit seinem Programm</translation>
    </message>
    <message>
        <source>Shows the selected entry in a text editor</source>
        <translation>Zeigt den ausgewählten Eintrag in einem Texteditor</translation>
    </message>
    <message>
        <source>Tests every entry of the archive</source>
        <translation>Prüft jeden Eintrag des Archivs</translation>
    </message>
    <message>
        <source>Deletes the selected entries from the archive</source>
        <translation>Löscht die ausgewählten Einträge aus dem Archiv</translation>
    </message>
    <message>
        <source>Filter and find bar</source>
        <translation>Filter- und Suchleiste</translation>
    </message>
    <message>
        <source>Finds entries by name and filters or selects the list by a wildcard</source>
        <translation>Sucht Einträge nach Namen und filtert oder wählt die Liste nach einem Muster aus</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>Der gesuchte Name oder das Muster</translation>
    </message>
    <message>
        <source>Find file</source>
        <translation>Datei suchen</translation>
    </message>
    <message>
        <source>The name or wildcard to find; Enter finds the next matching entry</source>
        <translation>Der gesuchte Name oder das Muster; die Eingabetaste sucht den nächsten passenden Eintrag</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Sucht den nächsten Eintrag, dessen Name passt</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect</source>
        <translation>Das Muster für Filtern, Auswählen und Abwählen</translation>
    </message>
    <message>
        <source>Wildcard</source>
        <translation>Muster</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect; Enter filters the list</source>
        <translation>Das Muster für Filtern, Auswählen und Abwählen; die Eingabetaste filtert die Liste</translation>
    </message>
    <message>
        <source>Shows only the files that match the wildcard</source>
        <translation>Zeigt nur die Dateien, die zum Muster passen</translation>
    </message>
    <message>
        <source>Selects the items that match the wildcard</source>
        <translation>Wählt die Einträge aus, die zum Muster passen</translation>
    </message>
    <message>
        <source>Deselects the items that match the wildcard</source>
        <translation>Hebt die Auswahl der Einträge auf, die zum Muster passen</translation>
    </message>
    <message>
        <source>Folders and files</source>
        <translation>Ordner und Dateien</translation>
    </message>
    <message>
        <source>The archive&apos;s folders beside its files</source>
        <translation>Die Ordner des Archivs neben seinen Dateien</translation>
    </message>
    <message>
        <source>Archive folders</source>
        <translation>Ordner im Archiv</translation>
    </message>
    <message>
        <source>The folders of the archive; the selected one is shown in the file list</source>
        <translation>Die Ordner des Archivs; der ausgewählte wird in der Dateiliste gezeigt</translation>
    </message>
    <message>
        <source>Archive files</source>
        <translation>Dateien im Archiv</translation>
    </message>
    <message>
        <source>The entries of the shown folder; Enter opens one, Backspace goes up one folder</source>
        <translation>Die Einträge des gezeigten Ordners; die Eingabetaste öffnet einen, die Rücktaste geht eine Ebene nach oben</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>Click a column to sort by it</source>
        <translation>Klicken Sie auf eine Spalte, um danach zu sortieren</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>The archive&apos;s entries, sizes and selection</source>
        <translation>Einträge, Größen und Auswahl des Archivs</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>The progress of the running command</source>
        <translation>Der Fortschritt des laufenden Befehls</translation>
    </message>
    <message>
        <source>Archive summary</source>
        <translation>Archivübersicht</translation>
    </message>
    <message>
        <source>The number of entries, their sizes and the selection</source>
        <translation>Die Anzahl der Einträge, ihre Größen und die Auswahl</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>The focused entry, or what the last command did</source>
        <translation>Der Eintrag mit dem Fokus oder was der letzte Befehl getan hat</translation>
    </message>
    <message>
        <source>Progress area</source>
        <translation>Fortschrittsbereich</translation>
    </message>
    <message>
        <source>Where the progress of a command shows</source>
        <translation>Hier erscheint der Fortschritt eines Befehls</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Menüleiste</translation>
    </message>
    <message>
        <source>The window&apos;s menus</source>
        <translation>Die Menüs des Fensters</translation>
    </message>
    <message>
        <source>Archives: new, open, save, test, close</source>
        <translation>Archive: neu, öffnen, speichern, prüfen, schließen</translation>
    </message>
    <message>
        <source>The archives opened last</source>
        <translation>Die zuletzt geöffneten Archive</translation>
    </message>
    <message>
        <source>Commands on the entries</source>
        <translation>Befehle für die Einträge</translation>
    </message>
    <message>
        <source>Find and the archive comment</source>
        <translation>Suchen und der Archivkommentar</translation>
    </message>
    <message>
        <source>File list menu</source>
        <translation>Menü der Dateiliste</translation>
    </message>
    <message>
        <source>Commands on the selected entries</source>
        <translation>Befehle für die ausgewählten Einträge</translation>
    </message>
    <message>
        <source>How the file list shows its items</source>
        <translation>Wie die Dateiliste ihre Einträge zeigt</translation>
    </message>
    <message>
        <source>Folder tree menu</source>
        <translation>Menü der Ordnerstruktur</translation>
    </message>
    <message>
        <source>Commands on the selected folder</source>
        <translation>Befehle für den ausgewählten Ordner</translation>
    </message>
    <message>
        <source>Zip Files (*.zip)|*.zip|All Files (*.*)|*.*</source>
        <translation>ZIP-Dateien (*.zip)|*.zip|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*</source>
        <translation>Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Select Folder to extract files</source>
        <translation>Ordner zum Entpacken der Dateien wählen</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Gepackt</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Verhältnis</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>Attr</source>
        <translation>Attr.</translation>
    </message>
    <message>
        <source>File Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source> Cancelled.</source>
        <translation> Abgebrochen.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Opening</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Torva Demo   </source>
        <translation>Torva-Demo   </translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be shown as an archive: %2.</source>
        <translation>„%1“ kann nicht als Archiv angezeigt werden: %2.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Open Zip Archive</source>
        <translation>ZIP-Archiv öffnen</translation>
    </message>
    <message>
        <source>New Zip Archive</source>
        <translation>Neues ZIP-Archiv</translation>
    </message>
    <message>
        <source>Torva Demo</source>
        <translation>Torva-Demo</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>Save Selected File as</source>
        <translation>Ausgewählte Datei speichern unter</translation>
    </message>
    <message>
        <source>Archive Comment</source>
        <translation>Archivkommentar</translation>
    </message>
    <message>
        <source> 1 entry</source>
        <translation> 1 Eintrag</translation>
    </message>
    <message>
        <source> %1 entries</source>
        <translation> %1 Einträge</translation>
    </message>
    <message>
        <source>, %1 (%2 packed)</source>
        <translation>, %1 (gepackt %2)</translation>
    </message>
    <message>
        <source>; %1 selected, %2</source>
        <translation>; %1 ausgewählt, %2</translation>
    </message>
    <message>
        <source> No entry matches &quot;%1&quot;.</source>
        <translation> Kein Eintrag passt zu „%1“.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source> 1 file was not added to the archive.</source>
        <translation> 1 Datei wurde nicht zum Archiv hinzugefügt.</translation>
    </message>
    <message>
        <source> %1 files were not added to the archive.</source>
        <translation> %1 Dateien wurden nicht zum Archiv hinzugefügt.</translation>
    </message>
    <message>
        <source>Add Files to Zip</source>
        <translation>Dateien zum Archiv hinzufügen</translation>
    </message>
    <message>
        <source>Adding files</source>
        <translation>Dateien werden hinzugefügt</translation>
    </message>
    <message>
        <source>Insert File in Selected Folder</source>
        <translation>Datei in den ausgewählten Ordner einfügen</translation>
    </message>
    <message>
        <source>Adding a file</source>
        <translation>Datei wird hinzugefügt</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Are you sure to delete selected folder from archive?</source>
        <translation>Soll der ausgewählte Ordner wirklich aus dem Archiv gelöscht werden?</translation>
    </message>
    <message>
        <source>Save Zip Archive as</source>
        <translation>ZIP-Archiv speichern unter</translation>
    </message>
    <message>
        <source>Saving the archive</source>
        <translation>Archiv wird gespeichert</translation>
    </message>
    <message>
        <source>wrong password for %1
Password:</source>
        <translation>Falsches Passwort für %1
Passwort:</translation>
    </message>
    <message>
        <source>%1 is encrypted.
Password:</source>
        <translation>%1 ist verschlüsselt.
Passwort:</translation>
    </message>
    <message>
        <source>Password for the added files:</source>
        <translation>Passwort für die hinzugefügten Dateien:</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>Trennlinie</translation>
    </message>
    <message>
        <source>Drag it to share the width between the folders and the files</source>
        <translation>Ziehen, um die Breite zwischen Ordnern und Dateien aufzuteilen</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. It is the archive that is open now; choose another name.</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden: Es ist das gerade geöffnete Archiv. Wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Alt+Return</source>
        <translation>Alt+Return</translation>
    </message>
    <message>
        <source>&amp;Repair Archive...</source>
        <translation>Archiv &amp;reparieren...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a split archive of %2 parts, read as one: it cannot be changed.

Save it as one joined archive now? That archive can be changed.</source>
        <translation>„%1“ ist ein geteiltes Archiv aus %2 Teilen, als eines gelesen: Es kann nicht geändert werden.

Jetzt als ein zusammengefügtes Archiv speichern? Dieses Archiv kann geändert werden.</translation>
    </message>
    <message>
        <source>Split Archive</source>
        <translation>Geteiltes Archiv</translation>
    </message>
    <message>
        <source>Repair Archive: the damaged archive</source>
        <translation>Archiv reparieren: das beschädigte Archiv</translation>
    </message>
    <message>
        <source>Repair Archive: save the repaired archive as</source>
        <translation>Archiv reparieren: das reparierte Archiv speichern unter</translation>
    </message>
    <message>
        <source>-repaired</source>
        <translation>-repariert</translation>
    </message>
    <message>
        <source>Repairing</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>Add Folde&amp;r</source>
        <translation>&amp;Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Test &amp;Zip</source>
        <translation>&amp;Prüfen</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>Auswahl aufhe&amp;ben</translation>
    </message>
    <message>
        <source>Add &amp;Folder...</source>
        <translation>&amp;Ordner hinzufügen...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+F</source>
        <translation>Ctrl+Shift+F</translation>
    </message>
    <message>
        <source>Sa&amp;ve Selected File as ...</source>
        <translation>Ausgewählte Datei &amp;speichern unter ...</translation>
    </message>
    <message>
        <source>View with &amp;Notepad</source>
        <translation>Im Edi&amp;tor anzeigen</translation>
    </message>
    <message>
        <source>&amp;Protect with a password</source>
        <translation>Mit Passwort schü&amp;tzen</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>&amp;Eigenschaften...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists. Overwrite it?</source>
        <translation>„%1“ ist schon vorhanden. Überschreiben?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>An operation is still running. Stop it and close the window?</source>
        <translation>Ein Vorgang läuft noch. Abbrechen und das Fenster schließen?</translation>
    </message>
    <message>
        <source>No program could open &quot;%1&quot;: the desktop has no program for files of its type.

View with Notepad shows it as text; Extract saves it.</source>
        <translation>Kein Programm konnte „%1“ öffnen: Für Dateien dieses Typs ist auf dem Desktop kein Programm eingerichtet.

„Im Editor anzeigen“ zeigt sie als Text, „Entpacken“ speichert sie.</translation>
    </message>
    <message>
        <source>Cannot Open File</source>
        <translation>Datei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>No file is selected. Select the files to extract in the list, or use Extract All Files to extract the whole archive.</source>
        <translation>Keine Datei ausgewählt. Wählen Sie die zu entpackenden Dateien in der Liste aus, oder entpacken Sie mit „Alle Dateien entpacken“ das ganze Archiv.</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>1 file extracted to %1.</source>
        <translation>1 Datei nach %1 entpackt.</translation>
    </message>
    <message>
        <source>%1 files extracted to %2.</source>
        <translation>%1 Dateien nach %2 entpackt.</translation>
    </message>
    <message>
        <source>; %1 selected (%2 entries), %3</source>
        <translation>; %1 ausgewählt (%2 Einträge), %3</translation>
    </message>
    <message>
        <source>; filter %1</source>
        <translation>; Filter %1</translation>
    </message>
    <message>
        <source>&amp;Keep the files&apos; folders</source>
        <translation>Ordner der Dateien &amp;beibehalten</translation>
    </message>
    <message>
        <source>Add Folder to Zip</source>
        <translation>Ordner zum Archiv hinzufügen</translation>
    </message>
    <message>
        <source>No file is selected. Select the files and folders to delete in the list.</source>
        <translation>Keine Datei ausgewählt. Wählen Sie die zu löschenden Dateien und Ordner in der Liste aus.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot; from the archive?</source>
        <translation>„%1“ aus dem Archiv löschen?</translation>
    </message>
    <message>
        <source>Delete these %1 entries from the archive?</source>
        <translation>Diese %1 Einträge aus dem Archiv löschen?</translation>
    </message>
    <message>
        <source>Adds a folder with everything in it to the archive</source>
        <translation>Fügt dem Archiv einen Ordner mit allem darin hinzu</translation>
    </message>
    <message>
        <source>Zip Files (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|All Files (*.*)|*.*</source>
        <translation>ZIP-Dateien (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Update %1 in the archive?</source>
        <translation>%1 im Archiv aktualisieren?</translation>
    </message>
    <message>
        <source>Updating the archive</source>
        <translation>Archiv wird aktualisiert</translation>
    </message>
    <message>
        <source>These files opened from the archive were saved, and the archive does not hold their changes:

%1

Update them in the archive before it closes?</source>
        <translation>Diese aus dem Archiv geöffneten Dateien wurden gespeichert, ihre Änderungen sind aber nicht im Archiv:

%1

Vor dem Schließen im Archiv aktualisieren?</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Testing ...</source>
        <translation>Wird geprüft ...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Integrity test</source>
        <translation>Integritätsprüfung</translation>
    </message>
    <message>
        <source>The result of the test of every entry</source>
        <translation>Das Ergebnis der Prüfung jedes Eintrags</translation>
    </message>
    <message>
        <source>Test results</source>
        <translation>Prüfergebnisse</translation>
    </message>
    <message>
        <source>Each entry with the result of its test</source>
        <translation>Jeder Eintrag mit dem Ergebnis seiner Prüfung</translation>
    </message>
    <message>
        <source>Closes the window once the test is over</source>
        <translation>Schließt das Fenster, sobald die Prüfung beendet ist</translation>
    </message>
    <message>
        <source>Stops the test</source>
        <translation>Hält die Prüfung an</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Zusammenfassung</translation>
    </message>
    <message>
        <source>How many entries passed, failed or were skipped</source>
        <translation>Wie viele Einträge bestanden, fehlerhaft oder übersprungen sind</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SKIPPED</source>
        <translation>ÜBERSPRUNGEN</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>(%1 checked, %2 failed, %3 skipped).</source>
        <translation>(%1 geprüft, %2 fehlerhaft, %3 übersprungen).</translation>
    </message>
    <message>
        <source>No errors detected on this zip file.</source>
        <translation>In dieser ZIP-Datei wurden keine Fehler gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected on this zip file</source>
        <translation>
            <numerusform>%n Fehler in dieser ZIP-Datei gefunden</numerusform>
            <numerusform>%n Fehler in dieser ZIP-Datei gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Not every entry could be checked</source>
        <translation>Nicht jeder Eintrag konnte geprüft werden</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 entries:</source>
        <translation>Angehalten nach %1 von %2 Einträgen:</translation>
    </message>
    <message>
        <source>no errors detected.</source>
        <translation>keine Fehler gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected</source>
        <translation>
            <numerusform>%n Fehler gefunden</numerusform>
            <numerusform>%n Fehler gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>not every entry could be checked</source>
        <translation>nicht jeder Eintrag konnte geprüft werden</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>testing... %1%</source>
        <translation>wird geprüft ... %1 %</translation>
    </message>
    <message>
        <source>Test stopped - %1</source>
        <translation>Prüfung angehalten – %1</translation>
    </message>
    <message>
        <source>Test finished - %1</source>
        <translation>Prüfung beendet – %1</translation>
    </message>
    <message>
        <source>Progress of the entry</source>
        <translation>Fortschritt des Eintrags</translation>
    </message>
    <message>
        <source>How far the test of the entry is</source>
        <translation>Wie weit die Prüfung des Eintrags ist</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Find File</source>
        <translation>Datei suchen</translation>
    </message>
    <message>
        <source>&amp;File Name:</source>
        <translation>&amp;Dateiname:</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>Weitersuchen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Finds an entry by name anywhere in the archive</source>
        <translation>Sucht einen Eintrag nach Namen im ganzen Archiv</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>Der gesuchte Name oder das Muster</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Sucht den nächsten Eintrag, dessen Name passt</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Schließt das Fenster</translation>
    </message>
</context>
<context>
    <name>TPropertiesDialog</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>%1 (1 entry)</source>
        <translation>%1 (1 Eintrag)</translation>
    </message>
    <message>
        <source>%1 (%2 entries)</source>
        <translation>%1 (%2 Einträge)</translation>
    </message>
    <message>
        <source>Properties of %1</source>
        <translation>Eigenschaften von %1</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>, in %1 parts (a split archive, read as one)</source>
        <translation>, in %1 Teilen (ein geteiltes Archiv, als eines gelesen)</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>1 folder</source>
        <translation>1 Ordner</translation>
    </message>
    <message>
        <source>%1 folders</source>
        <translation>%1 Ordner</translation>
    </message>
    <message>
        <source>Entries:</source>
        <translation>Einträge:</translation>
    </message>
    <message>
        <source>%1 (%2, %3)</source>
        <translation>%1 (%2, %3)</translation>
    </message>
    <message>
        <source>Unpacked:</source>
        <translation>Entpackt:</translation>
    </message>
    <message>
        <source>Packed:</source>
        <translation>Gepackt:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Verhältnis:</translation>
    </message>
    <message>
        <source>%1% saved</source>
        <translation>%1 % eingespart</translation>
    </message>
    <message>
        <source>Methods:</source>
        <translation>Methoden:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Encryption:</source>
        <translation>Verschlüsselung:</translation>
    </message>
    <message>
        <source>1 entry encrypted</source>
        <translation>1 Eintrag verschlüsselt</translation>
    </message>
    <message>
        <source>%1 entries encrypted</source>
        <translation>%1 Einträge verschlüsselt</translation>
    </message>
    <message>
        <source>Zip64:</source>
        <translation>Zip64:</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>; the stored offsets do not count %1 of them</source>
        <translation>; die gespeicherten Positionen zählen %1 davon nicht mit</translation>
    </message>
    <message>
        <source>Data in front:</source>
        <translation>Daten davor:</translation>
    </message>
    <message>
        <source>Written by:</source>
        <translation>Geschrieben von:</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Oldest entry:</source>
        <translation>Ältester Eintrag:</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Newest entry:</source>
        <translation>Neuester Eintrag:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>The archive&apos;s comment</source>
        <translation>Der Kommentar des Archivs</translation>
    </message>
</context>
<context>
    <name>TQtInteraction</name>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Überschreiben</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
    </message>
    <message>
        <source>Overwrite &amp;all</source>
        <translation>&amp;Alle überschreiben</translation>
    </message>
    <message>
        <source>S&amp;kip all</source>
        <translation>Alle übe&amp;rspringen</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>The text to edit</source>
        <translation>Der zu bearbeitende Text</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>TRepairReportDialog</name>
    <message>
        <source>recovered</source>
        <translation>wiederhergestellt</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>beschädigt</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>verloren</translation>
    </message>
    <message>
        <source>Repair Archive</source>
        <translation>Archiv reparieren</translation>
    </message>
    <message>
        <source>%1 recovered, %2 not checked, %3 damaged, %4 lost.</source>
        <translation>%1 wiederhergestellt, %2 nicht geprüft, %3 beschädigt, %4 verloren.</translation>
    </message>
    <message>
        <source>No central directory was found: the entries were found by scanning the file.</source>
        <translation>Es wurde kein zentrales Verzeichnis gefunden: Die Einträge wurden durch Durchsuchen der Datei gefunden.</translation>
    </message>
    <message>
        <source>The repaired archive was written to &quot;%1&quot;; &quot;%2&quot; was left as it was.</source>
        <translation>Das reparierte Archiv wurde nach „%1“ geschrieben; „%2“ blieb unverändert.</translation>
    </message>
    <message>
        <source>Nothing could be recovered from &quot;%1&quot;: no archive was written.</source>
        <translation>Aus „%1“ konnte nichts wiederhergestellt werden: Es wurde kein Archiv geschrieben.</translation>
    </message>
    <message>
        <source>Entries not checked were copied as they were found.</source>
        <translation>Nicht geprüfte Einträge wurden so kopiert, wie sie gefunden wurden.</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>&amp;Open Repaired Archive</source>
        <translation>Repariertes Archiv ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Repaired entries</source>
        <translation>Reparierte Einträge</translation>
    </message>
    <message>
        <source>Each entry found with what became of it</source>
        <translation>Jeder gefundene Eintrag und was aus ihm wurde</translation>
    </message>
    <message>
        <source>The %1 parts of the split archive were read as one.</source>
        <translation>Die %1 Teile des geteilten Archivs wurden als eines gelesen.</translation>
    </message>
    <message>
        <source>%1; the parts that are there were salvaged.</source>
        <translation>%1; die vorhandenen Teile wurden gerettet.</translation>
    </message>
</context>
<context>
    <name>TTorvaListView</name>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>File Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Gepackt</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Verhältnis</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Attribute</translation>
    </message>
</context>
<context>
    <name>TTorvaTreeView</name>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
</context>
<context>
    <name>TWorkRunner</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen ...</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>TextViewer</name>
    <message>
        <source>%1 - Torva</source>
        <translation>%1 – Torva</translation>
    </message>
    <message>
        <source>The file&apos;s text, read only</source>
        <translation>Der Text der Datei, schreibgeschützt</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Browse, test and edit ZIP archives.</source>
        <translation>ZIP-Archive durchsuchen, prüfen und bearbeiten.</translation>
    </message>
    <message>
        <source>The ZIP archives to open, each in a window of its own.</source>
        <translation>Die zu öffnenden ZIP-Archive, jedes in einem eigenen Fenster.</translation>
    </message>
    <message>
        <source>[archive...]</source>
        <translation>[Archiv...]</translation>
    </message>
    <message>
        <source>--extract-here needs the archives to extract.</source>
        <translation>--extract-here braucht die zu entpackenden Archive.</translation>
    </message>
    <message>
        <source>Extract each archive beside it, and open no window: an archive that holds one folder or one file puts it directly there, any other goes into a new folder named after the archive.</source>
        <translation>Jedes Archiv daneben entpacken, ohne ein Fenster zu öffnen: Ein Archiv mit nur einem Ordner oder einer Datei legt diese direkt dort ab, jedes andere kommt in einen neuen Ordner, der nach dem Archiv benannt ist.</translation>
    </message>
</context>
</TS>
