<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>Engine</name>
    <message>
        <source>Not a ZIP archive</source>
        <translation>No es un archivo ZIP</translation>
    </message>
    <message>
        <source>The central directory is damaged</source>
        <translation>El directorio central está dañado</translation>
    </message>
    <message>
        <source>CRC-32 or size mismatch</source>
        <translation>el CRC-32 o el tamaño no coinciden</translation>
    </message>
    <message>
        <source>the data is damaged (CRC-32 or size mismatch)</source>
        <translation>los datos están dañados (el CRC-32 o el tamaño no coinciden)</translation>
    </message>
    <message>
        <source>encrypted, no password</source>
        <translation>cifrado, sin contraseña</translation>
    </message>
    <message>
        <source>strong encryption not supported</source>
        <translation>cifrado fuerte no admitido</translation>
    </message>
    <message>
        <source>the target lies outside the extraction folder</source>
        <translation>el destino está fuera de la carpeta de extracción</translation>
    </message>
    <message>
        <source>the name names no file</source>
        <translation>el nombre no designa ningún archivo</translation>
    </message>
    <message>
        <source>the name is an absolute path</source>
        <translation>el nombre es una ruta absoluta</translation>
    </message>
    <message>
        <source>the name holds a NUL byte</source>
        <translation>el nombre contiene un byte NUL</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Error de lectura</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Error de escritura</translation>
    </message>
    <message>
        <source>No archive is open</source>
        <translation>No hay ningún archivo comprimido abierto</translation>
    </message>
    <message>
        <source>No password to encrypt the added entries with</source>
        <translation>No hay contraseña para cifrar las entradas añadidas</translation>
    </message>
    <message>
        <source>The archive comment is longer than 65535 bytes</source>
        <translation>El comentario del archivo comprimido supera los 65535 bytes</translation>
    </message>
    <message>
        <source>An archive cannot be rewritten into itself</source>
        <translation>Un archivo comprimido no puede reescribirse sobre sí mismo</translation>
    </message>
    <message>
        <source>Unable to create directory</source>
        <translation>No se puede crear la carpeta</translation>
    </message>
</context>
<context>
    <name>TExtractReport</name>
    <message>
        <source>1 entry of &quot;%1&quot; was not extracted into &quot;%2&quot;: its name leads outside that folder or through a symbolic link.</source>
        <translation>1 entrada de «%1» no se extrajo en «%2»: su nombre lleva fuera de esa carpeta o pasa por un enlace simbólico.</translation>
    </message>
    <message>
        <source>%1 entries of &quot;%2&quot; were not extracted into &quot;%3&quot;: their names lead outside that folder or through a symbolic link.</source>
        <translation>%1 entradas de «%2» no se extrajeron en «%3»: sus nombres llevan fuera de esa carpeta o pasan por un enlace simbólico.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not extracted whole into &quot;%2&quot;.

</source>
        <translation>«%1» no se extrajo por completo en «%2».

</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):
</source>
        <translation>1 entrada no se extrajo: sus datos están dañados (el CRC-32 o el tamaño no coinciden):
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their data is damaged (CRC-32 or size mismatch):
</source>
        <translation>%1 entradas no se extrajeron: sus datos están dañados (el CRC-32 o el tamaño no coinciden):
</translation>
    </message>
    <message>
        <source>1 entry was not extracted because of an error:
</source>
        <translation>1 entrada no se extrajo debido a un error:
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted because of errors:
</source>
        <translation>%1 entradas no se extrajeron debido a errores:
</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its name leads outside the chosen folder or through a symbolic link.</source>
        <translation>1 entrada no se extrajo: su nombre lleva fuera de la carpeta elegida o pasa por un enlace simbólico.</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their names lead outside the chosen folder or through a symbolic link.</source>
        <translation>%1 entradas no se extrajeron: sus nombres llevan fuera de la carpeta elegida o pasan por un enlace simbólico.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Torva Demo Application</source>
        <translation>Aplicación de demostración Torva</translation>
    </message>
    <message>
        <source>    &amp;New    </source>
        <translation>&amp;Nuevo</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>A&amp;brir</translation>
    </message>
    <message>
        <source>&amp;Save as</source>
        <translation>&amp;Guardar como</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>Aña&amp;dir</translation>
    </message>
    <message>
        <source>&amp;Extract</source>
        <translation>&amp;Extraer</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>Note&amp;pad</source>
        <translation>Edi&amp;tor</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>Eli&amp;minar</translation>
    </message>
    <message>
        <source>Find Fi&amp;le:</source>
        <translation>B&amp;uscar archivo:</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>&amp;Wildcard: </source>
        <translation>C&amp;omodín: </translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtrar</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Seleccionar</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>Deseleccionar</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Archivos &amp;recientes</translation>
    </message>
    <message>
        <source>Act&amp;ions</source>
        <translation>A&amp;cciones</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>&amp;New Zip Archive</source>
        <translation>&amp;Nuevo archivo ZIP</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Open Zip Archive</source>
        <translation>A&amp;brir archivo ZIP</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save Zip Archive as</source>
        <translation>&amp;Guardar archivo ZIP como</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Test Zip Archive Integrity</source>
        <translation>&amp;Probar la integridad del archivo ZIP</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>&amp;Close Zip Archive</source>
        <translation>&amp;Cerrar archivo ZIP</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Seleccionar todo</translation>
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
        <translation>&amp;Invertir la selección</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>&amp;Add Files to Zip</source>
        <translation>&amp;Añadir archivos al ZIP</translation>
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
        <translation>&amp;Extraer los archivos seleccionados</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>E&amp;xtract All Files</source>
        <translation>E&amp;xtraer todos los archivos</translation>
    </message>
    <message>
        <source>Ctrl+Alt+A</source>
        <translation>Ctrl+Alt+A</translation>
    </message>
    <message>
        <source>Delete Selected Files</source>
        <translation>Eliminar los archivos seleccionados</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Find &amp;File</source>
        <translation>&amp;Buscar archivo</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>Large Icons</source>
        <translation>Iconos grandes</translation>
    </message>
    <message>
        <source>Small Icons</source>
        <translation>Iconos pequeños</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Lista</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Detalles</translation>
    </message>
    <message>
        <source>&amp;Add Files</source>
        <translation>&amp;Añadir archivos</translation>
    </message>
    <message>
        <source>Insert file in selected folder</source>
        <translation>Insertar un archivo en la carpeta seleccionada</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Up One Folder</source>
        <translation>Carpeta s&amp;uperior</translation>
    </message>
    <message>
        <source>Alt+Up</source>
        <translation>Alt+Up</translation>
    </message>
    <message>
        <source>Archive &amp;Comment...</source>
        <translation>&amp;Comentario del archivo...</translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation>Eliminar la carpeta</translation>
    </message>
    <message>
        <source>Torva</source>
        <translation>Torva</translation>
    </message>
    <message>
        <source>Browse, test and edit a ZIP archive</source>
        <translation>Examinar, probar y editar un archivo ZIP</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Barra de herramientas</translation>
    </message>
    <message>
        <source>The main commands</source>
        <translation>Las órdenes principales</translation>
    </message>
    <message>
        <source>Creates a new, empty archive</source>
        <translation>Crea un archivo comprimido nuevo y vacío</translation>
    </message>
    <message>
        <source>Opens an archive</source>
        <translation>Abre un archivo comprimido</translation>
    </message>
    <message>
        <source>Saves the archive under another name</source>
        <translation>Guarda el archivo comprimido con otro nombre</translation>
    </message>
    <message>
        <source>Adds files to the archive</source>
        <translation>Añade archivos al archivo comprimido</translation>
    </message>
    <message>
        <source>Extracts the selected entries</source>
        <translation>Extrae las entradas seleccionadas</translation>
    </message>
    <message>
        <source>Opens the selected entry with its program</source>
        <translation>Abre la entrada seleccionada con su programa</translation>
    </message>
    <message>
        <source>Shows the selected entry in a text editor</source>
        <translation>Muestra la entrada seleccionada en un editor de texto</translation>
    </message>
    <message>
        <source>Tests every entry of the archive</source>
        <translation>Prueba cada entrada del archivo comprimido</translation>
    </message>
    <message>
        <source>Deletes the selected entries from the archive</source>
        <translation>Elimina del archivo comprimido las entradas seleccionadas</translation>
    </message>
    <message>
        <source>Filter and find bar</source>
        <translation>Barra de filtro y búsqueda</translation>
    </message>
    <message>
        <source>Finds entries by name and filters or selects the list by a wildcard</source>
        <translation>Busca entradas por nombre y filtra o selecciona la lista con un comodín</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>El nombre o el comodín que se busca</translation>
    </message>
    <message>
        <source>Find file</source>
        <translation>Buscar archivo</translation>
    </message>
    <message>
        <source>The name or wildcard to find; Enter finds the next matching entry</source>
        <translation>El nombre o el comodín que se busca; Intro busca la siguiente entrada que coincide</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Busca la siguiente entrada cuyo nombre coincide</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect</source>
        <translation>El comodín para Filtrar, Seleccionar y Deseleccionar</translation>
    </message>
    <message>
        <source>Wildcard</source>
        <translation>Comodín</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect; Enter filters the list</source>
        <translation>El comodín para Filtrar, Seleccionar y Deseleccionar; Intro filtra la lista</translation>
    </message>
    <message>
        <source>Shows only the files that match the wildcard</source>
        <translation>Muestra solo los archivos que coinciden con el comodín</translation>
    </message>
    <message>
        <source>Selects the items that match the wildcard</source>
        <translation>Selecciona los elementos que coinciden con el comodín</translation>
    </message>
    <message>
        <source>Deselects the items that match the wildcard</source>
        <translation>Deselecciona los elementos que coinciden con el comodín</translation>
    </message>
    <message>
        <source>Folders and files</source>
        <translation>Carpetas y archivos</translation>
    </message>
    <message>
        <source>The archive&apos;s folders beside its files</source>
        <translation>Las carpetas del archivo comprimido junto a sus archivos</translation>
    </message>
    <message>
        <source>Archive folders</source>
        <translation>Carpetas del archivo comprimido</translation>
    </message>
    <message>
        <source>The folders of the archive; the selected one is shown in the file list</source>
        <translation>Las carpetas del archivo comprimido; la seleccionada se muestra en la lista de archivos</translation>
    </message>
    <message>
        <source>Archive files</source>
        <translation>Archivos del archivo comprimido</translation>
    </message>
    <message>
        <source>The entries of the shown folder; Enter opens one, Backspace goes up one folder</source>
        <translation>Las entradas de la carpeta mostrada; Intro abre una, Retroceso sube una carpeta</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columnas</translation>
    </message>
    <message>
        <source>Click a column to sort by it</source>
        <translation>Haga clic en una columna para ordenar por ella</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Barra de estado</translation>
    </message>
    <message>
        <source>The archive&apos;s entries, sizes and selection</source>
        <translation>Las entradas, los tamaños y la selección del archivo comprimido</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>The progress of the running command</source>
        <translation>El progreso de la orden en curso</translation>
    </message>
    <message>
        <source>Archive summary</source>
        <translation>Resumen del archivo comprimido</translation>
    </message>
    <message>
        <source>The number of entries, their sizes and the selection</source>
        <translation>El número de entradas, sus tamaños y la selección</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>The focused entry, or what the last command did</source>
        <translation>La entrada con el foco, o lo que hizo la última orden</translation>
    </message>
    <message>
        <source>Progress area</source>
        <translation>Zona de progreso</translation>
    </message>
    <message>
        <source>Where the progress of a command shows</source>
        <translation>Donde se muestra el progreso de una orden</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Barra de menús</translation>
    </message>
    <message>
        <source>The window&apos;s menus</source>
        <translation>Los menús de la ventana</translation>
    </message>
    <message>
        <source>Archives: new, open, save, test, close</source>
        <translation>Archivos comprimidos: nuevo, abrir, guardar, probar, cerrar</translation>
    </message>
    <message>
        <source>The archives opened last</source>
        <translation>Los últimos archivos comprimidos abiertos</translation>
    </message>
    <message>
        <source>Commands on the entries</source>
        <translation>Órdenes sobre las entradas</translation>
    </message>
    <message>
        <source>Find and the archive comment</source>
        <translation>La búsqueda y el comentario del archivo comprimido</translation>
    </message>
    <message>
        <source>File list menu</source>
        <translation>Menú de la lista de archivos</translation>
    </message>
    <message>
        <source>Commands on the selected entries</source>
        <translation>Órdenes sobre las entradas seleccionadas</translation>
    </message>
    <message>
        <source>How the file list shows its items</source>
        <translation>Cómo muestra sus elementos la lista de archivos</translation>
    </message>
    <message>
        <source>Folder tree menu</source>
        <translation>Menú del árbol de carpetas</translation>
    </message>
    <message>
        <source>Commands on the selected folder</source>
        <translation>Órdenes sobre la carpeta seleccionada</translation>
    </message>
    <message>
        <source>Zip Files (*.zip)|*.zip|All Files (*.*)|*.*</source>
        <translation>Archivos ZIP (*.zip)|*.zip|Todos los archivos (*.*)|*.*</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*</source>
        <translation>Todos los archivos (*.*)|*.*</translation>
    </message>
    <message>
        <source>Select Folder to extract files</source>
        <translation>Elija la carpeta donde extraer los archivos</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Cifrado</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Tamaño comprimido</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Compresión</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comentario</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>Attr</source>
        <translation>Atrib.</translation>
    </message>
    <message>
        <source>File Path</source>
        <translation>Ruta</translation>
    </message>
    <message>
        <source> Cancelled.</source>
        <translation> Cancelado.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Error desconocido</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Opening</source>
        <translation>Apertura</translation>
    </message>
    <message>
        <source>Torva Demo   </source>
        <translation>Demo de Torva   </translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be shown as an archive: %2.</source>
        <translation>«%1» no se puede mostrar como archivo comprimido: %2.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Open Zip Archive</source>
        <translation>Abrir archivo ZIP</translation>
    </message>
    <message>
        <source>New Zip Archive</source>
        <translation>Nuevo archivo ZIP</translation>
    </message>
    <message>
        <source>Torva Demo</source>
        <translation>Demo de Torva</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Extracción</translation>
    </message>
    <message>
        <source>Save Selected File as</source>
        <translation>Guardar el archivo seleccionado como</translation>
    </message>
    <message>
        <source>Archive Comment</source>
        <translation>Comentario del archivo comprimido</translation>
    </message>
    <message>
        <source> 1 entry</source>
        <translation> 1 entrada</translation>
    </message>
    <message>
        <source> %1 entries</source>
        <translation> %1 entradas</translation>
    </message>
    <message>
        <source>, %1 (%2 packed)</source>
        <translation>, %1 (%2 comprimidos)</translation>
    </message>
    <message>
        <source>; %1 selected, %2</source>
        <translation>; %1 seleccionados, %2</translation>
    </message>
    <message>
        <source> No entry matches &quot;%1&quot;.</source>
        <translation> Ninguna entrada coincide con «%1».</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Pregunta</translation>
    </message>
    <message>
        <source> 1 file was not added to the archive.</source>
        <translation> 1 archivo no se añadió al archivo comprimido.</translation>
    </message>
    <message>
        <source> %1 files were not added to the archive.</source>
        <translation> %1 archivos no se añadieron al archivo comprimido.</translation>
    </message>
    <message>
        <source>Add Files to Zip</source>
        <translation>Añadir archivos al ZIP</translation>
    </message>
    <message>
        <source>Adding files</source>
        <translation>Añadiendo archivos</translation>
    </message>
    <message>
        <source>Insert File in Selected Folder</source>
        <translation>Insertar un archivo en la carpeta seleccionada</translation>
    </message>
    <message>
        <source>Adding a file</source>
        <translation>Añadiendo un archivo</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Eliminación</translation>
    </message>
    <message>
        <source>Are you sure to delete selected folder from archive?</source>
        <translation>¿Seguro que desea eliminar del archivo comprimido la carpeta seleccionada?</translation>
    </message>
    <message>
        <source>Save Zip Archive as</source>
        <translation>Guardar archivo ZIP como</translation>
    </message>
    <message>
        <source>Saving the archive</source>
        <translation>Guardando el archivo comprimido</translation>
    </message>
    <message>
        <source>wrong password for %1
Password:</source>
        <translation>Contraseña incorrecta para %1
Contraseña:</translation>
    </message>
    <message>
        <source>%1 is encrypted.
Password:</source>
        <translation>%1 está cifrado.
Contraseña:</translation>
    </message>
    <message>
        <source>Password for the added files:</source>
        <translation>Contraseña para los archivos añadidos:</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>Divisor</translation>
    </message>
    <message>
        <source>Drag it to share the width between the folders and the files</source>
        <translation>Arrástrelo para repartir el ancho entre las carpetas y los archivos</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. It is the archive that is open now; choose another name.</source>
        <translation>No se puede crear el archivo «%1»: es el archivo comprimido abierto ahora. Elija otro nombre.</translation>
    </message>
    <message>
        <source>Alt+Return</source>
        <translation>Alt+Return</translation>
    </message>
    <message>
        <source>&amp;Repair Archive...</source>
        <translation>&amp;Reparar el archivo comprimido...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a split archive of %2 parts, read as one: it cannot be changed.

Save it as one joined archive now? That archive can be changed.</source>
        <translation>«%1» es un archivo comprimido dividido en %2 partes, leído como uno solo: no se puede modificar.

¿Guardarlo ahora como un único archivo? Ese archivo sí se puede modificar.</translation>
    </message>
    <message>
        <source>Split Archive</source>
        <translation>Archivo comprimido dividido</translation>
    </message>
    <message>
        <source>Repair Archive: the damaged archive</source>
        <translation>Reparar el archivo comprimido: el archivo dañado</translation>
    </message>
    <message>
        <source>Repair Archive: save the repaired archive as</source>
        <translation>Reparar el archivo comprimido: guardar el archivo reparado como</translation>
    </message>
    <message>
        <source>-repaired</source>
        <translation>-reparado</translation>
    </message>
    <message>
        <source>Repairing</source>
        <translation>Reparación</translation>
    </message>
    <message>
        <source>Add Folde&amp;r</source>
        <translation>Añadir ca&amp;rpeta</translation>
    </message>
    <message>
        <source>Test &amp;Zip</source>
        <translation>&amp;Probar</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Herramientas</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>&amp;Deseleccionar todo</translation>
    </message>
    <message>
        <source>Add &amp;Folder...</source>
        <translation>Añadir una &amp;carpeta...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+F</source>
        <translation>Ctrl+Shift+F</translation>
    </message>
    <message>
        <source>Sa&amp;ve Selected File as ...</source>
        <translation>&amp;Guardar el archivo seleccionado como ...</translation>
    </message>
    <message>
        <source>View with &amp;Notepad</source>
        <translation>Ver en el edi&amp;tor de texto</translation>
    </message>
    <message>
        <source>&amp;Protect with a password</source>
        <translation>&amp;Proteger con una contraseña</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>Propi&amp;edades...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists. Overwrite it?</source>
        <translation>«%1» ya existe. ¿Sobrescribirlo?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>An operation is still running. Stop it and close the window?</source>
        <translation>Todavía hay una operación en curso. ¿Detenerla y cerrar la ventana?</translation>
    </message>
    <message>
        <source>No program could open &quot;%1&quot;: the desktop has no program for files of its type.

View with Notepad shows it as text; Extract saves it.</source>
        <translation>Ningún programa pudo abrir «%1»: el escritorio no tiene ningún programa para los archivos de ese tipo.

«Ver en el editor de texto» lo muestra como texto; «Extraer» lo guarda.</translation>
    </message>
    <message>
        <source>Cannot Open File</source>
        <translation>No se puede abrir el archivo</translation>
    </message>
    <message>
        <source>No file is selected. Select the files to extract in the list, or use Extract All Files to extract the whole archive.</source>
        <translation>No hay ningún archivo seleccionado. Seleccione en la lista los archivos que desea extraer, o use «Extraer todos los archivos» para extraer todo el archivo comprimido.</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>Extraer</translation>
    </message>
    <message>
        <source>1 file extracted to %1.</source>
        <translation>1 archivo extraído en %1.</translation>
    </message>
    <message>
        <source>%1 files extracted to %2.</source>
        <translation>%1 archivos extraídos en %2.</translation>
    </message>
    <message>
        <source>; %1 selected (%2 entries), %3</source>
        <translation>; %1 seleccionados (%2 entradas), %3</translation>
    </message>
    <message>
        <source>; filter %1</source>
        <translation>; filtro %1</translation>
    </message>
    <message>
        <source>&amp;Keep the files&apos; folders</source>
        <translation>&amp;Conservar las carpetas de los archivos</translation>
    </message>
    <message>
        <source>Add Folder to Zip</source>
        <translation>Añadir una carpeta al ZIP</translation>
    </message>
    <message>
        <source>No file is selected. Select the files and folders to delete in the list.</source>
        <translation>No hay ningún archivo seleccionado. Seleccione en la lista los archivos y carpetas que desea eliminar.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot; from the archive?</source>
        <translation>¿Eliminar «%1» del archivo comprimido?</translation>
    </message>
    <message>
        <source>Delete these %1 entries from the archive?</source>
        <translation>¿Eliminar estas %1 entradas del archivo comprimido?</translation>
    </message>
    <message>
        <source>Adds a folder with everything in it to the archive</source>
        <translation>Añade al archivo comprimido una carpeta con todo su contenido</translation>
    </message>
    <message>
        <source>Zip Files (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|All Files (*.*)|*.*</source>
        <translation>Archivos ZIP (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|Todos los archivos (*.*)|*.*</translation>
    </message>
    <message>
        <source>Update %1 in the archive?</source>
        <translation>¿Actualizar %1 en el archivo comprimido?</translation>
    </message>
    <message>
        <source>Updating the archive</source>
        <translation>Actualizando el archivo comprimido</translation>
    </message>
    <message>
        <source>These files opened from the archive were saved, and the archive does not hold their changes:

%1

Update them in the archive before it closes?</source>
        <translation>Estos archivos abiertos desde el archivo comprimido se guardaron, pero el archivo no contiene sus cambios:

%1

¿Actualizarlos en el archivo comprimido antes de cerrarlo?</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Testing ...</source>
        <translation>Probando ...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Integrity test</source>
        <translation>Prueba de integridad</translation>
    </message>
    <message>
        <source>The result of the test of every entry</source>
        <translation>El resultado de la prueba de cada entrada</translation>
    </message>
    <message>
        <source>Test results</source>
        <translation>Resultados de la prueba</translation>
    </message>
    <message>
        <source>Each entry with the result of its test</source>
        <translation>Cada entrada con el resultado de su prueba</translation>
    </message>
    <message>
        <source>Closes the window once the test is over</source>
        <translation>Cierra la ventana cuando termina la prueba</translation>
    </message>
    <message>
        <source>Stops the test</source>
        <translation>Detiene la prueba</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Resumen</translation>
    </message>
    <message>
        <source>How many entries passed, failed or were skipped</source>
        <translation>Cuántas entradas superaron la prueba, fallaron o se omitieron</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Detener</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SKIPPED</source>
        <translation>OMITIDO</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>(%1 checked, %2 failed, %3 skipped).</source>
        <translation>(%1 comprobadas, %2 con fallos, %3 omitidas).</translation>
    </message>
    <message>
        <source>No errors detected on this zip file.</source>
        <translation>No se detectaron errores en este archivo ZIP.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected on this zip file</source>
        <translation>
            <numerusform>%n error detectado en este archivo ZIP</numerusform>
            <numerusform>%n errores detectados en este archivo ZIP</numerusform>
        </translation>
    </message>
    <message>
        <source>Not every entry could be checked</source>
        <translation>No se pudieron comprobar todas las entradas</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 entries:</source>
        <translation>Detenida tras %1 de %2 entradas:</translation>
    </message>
    <message>
        <source>no errors detected.</source>
        <translation>no se detectaron errores.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected</source>
        <translation>
            <numerusform>%n error detectado</numerusform>
            <numerusform>%n errores detectados</numerusform>
        </translation>
    </message>
    <message>
        <source>not every entry could be checked</source>
        <translation>no se pudieron comprobar todas las entradas</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>testing... %1%</source>
        <translation>probando... %1 %</translation>
    </message>
    <message>
        <source>Test stopped - %1</source>
        <translation>Prueba detenida – %1</translation>
    </message>
    <message>
        <source>Test finished - %1</source>
        <translation>Prueba terminada – %1</translation>
    </message>
    <message>
        <source>Progress of the entry</source>
        <translation>Progreso de la entrada</translation>
    </message>
    <message>
        <source>How far the test of the entry is</source>
        <translation>Cuánto ha avanzado la prueba de la entrada</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Find File</source>
        <translation>Buscar archivo</translation>
    </message>
    <message>
        <source>&amp;File Name:</source>
        <translation>&amp;Nombre del archivo:</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>Buscar siguiente</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message>
        <source>Finds an entry by name anywhere in the archive</source>
        <translation>Busca una entrada por nombre en todo el archivo comprimido</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>El nombre o el comodín que se busca</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nombre del archivo</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Busca la siguiente entrada cuyo nombre coincide</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Cierra la ventana</translation>
    </message>
</context>
<context>
    <name>TPropertiesDialog</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 (1 entry)</source>
        <translation>%1 (1 entrada)</translation>
    </message>
    <message>
        <source>%1 (%2 entries)</source>
        <translation>%1 (%2 entradas)</translation>
    </message>
    <message>
        <source>Properties of %1</source>
        <translation>Propiedades de %1</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Archivo:</translation>
    </message>
    <message>
        <source>, in %1 parts (a split archive, read as one)</source>
        <translation>, en %1 partes (un archivo dividido, leído como uno solo)</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Tamaño:</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 archivo</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 archivos</translation>
    </message>
    <message>
        <source>1 folder</source>
        <translation>1 carpeta</translation>
    </message>
    <message>
        <source>%1 folders</source>
        <translation>%1 carpetas</translation>
    </message>
    <message>
        <source>Entries:</source>
        <translation>Entradas:</translation>
    </message>
    <message>
        <source>%1 (%2, %3)</source>
        <translation>%1 (%2, %3)</translation>
    </message>
    <message>
        <source>Unpacked:</source>
        <translation>Descomprimido:</translation>
    </message>
    <message>
        <source>Packed:</source>
        <translation>Comprimido:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Compresión:</translation>
    </message>
    <message>
        <source>%1% saved</source>
        <translation>%1 % ahorrado</translation>
    </message>
    <message>
        <source>Methods:</source>
        <translation>Métodos:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>ninguno</translation>
    </message>
    <message>
        <source>Encryption:</source>
        <translation>Cifrado:</translation>
    </message>
    <message>
        <source>1 entry encrypted</source>
        <translation>1 entrada cifrada</translation>
    </message>
    <message>
        <source>%1 entries encrypted</source>
        <translation>%1 entradas cifradas</translation>
    </message>
    <message>
        <source>Zip64:</source>
        <translation>Zip64:</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sí</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>; the stored offsets do not count %1 of them</source>
        <translation>; las posiciones guardadas no cuentan %1 de ellos</translation>
    </message>
    <message>
        <source>Data in front:</source>
        <translation>Datos delante:</translation>
    </message>
    <message>
        <source>Written by:</source>
        <translation>Escrito por:</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>desconocido</translation>
    </message>
    <message>
        <source>Oldest entry:</source>
        <translation>Entrada más antigua:</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Newest entry:</source>
        <translation>Entrada más reciente:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Comentario:</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comentario</translation>
    </message>
    <message>
        <source>The archive&apos;s comment</source>
        <translation>El comentario del archivo comprimido</translation>
    </message>
</context>
<context>
    <name>TQtInteraction</name>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Sobrescribir</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Omitir</translation>
    </message>
    <message>
        <source>Overwrite &amp;all</source>
        <translation>Sobrescribir &amp;todo</translation>
    </message>
    <message>
        <source>S&amp;kip all</source>
        <translation>Omitir to&amp;do</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>The text to edit</source>
        <translation>El texto que se edita</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>No se puede crear la carpeta «%1».</translation>
    </message>
</context>
<context>
    <name>TRepairReportDialog</name>
    <message>
        <source>recovered</source>
        <translation>recuperada</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>sin comprobar</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>dañada</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>perdida</translation>
    </message>
    <message>
        <source>Repair Archive</source>
        <translation>Reparar el archivo comprimido</translation>
    </message>
    <message>
        <source>%1 recovered, %2 not checked, %3 damaged, %4 lost.</source>
        <translation>%1 recuperadas, %2 sin comprobar, %3 dañadas, %4 perdidas.</translation>
    </message>
    <message>
        <source>No central directory was found: the entries were found by scanning the file.</source>
        <translation>No se encontró ningún directorio central: las entradas se encontraron recorriendo el archivo.</translation>
    </message>
    <message>
        <source>The repaired archive was written to &quot;%1&quot;; &quot;%2&quot; was left as it was.</source>
        <translation>El archivo reparado se escribió en «%1»; «%2» quedó como estaba.</translation>
    </message>
    <message>
        <source>Nothing could be recovered from &quot;%1&quot;: no archive was written.</source>
        <translation>No se pudo recuperar nada de «%1»: no se escribió ningún archivo.</translation>
    </message>
    <message>
        <source>Entries not checked were copied as they were found.</source>
        <translation>Las entradas sin comprobar se copiaron tal como se encontraron.</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Entrada</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Motivo</translation>
    </message>
    <message>
        <source>&amp;Open Repaired Archive</source>
        <translation>A&amp;brir el archivo reparado</translation>
    </message>
    <message>
        <source>Repaired entries</source>
        <translation>Entradas reparadas</translation>
    </message>
    <message>
        <source>Each entry found with what became of it</source>
        <translation>Cada entrada encontrada y lo que fue de ella</translation>
    </message>
    <message>
        <source>The %1 parts of the split archive were read as one.</source>
        <translation>Las %1 partes del archivo dividido se leyeron como una sola.</translation>
    </message>
    <message>
        <source>%1; the parts that are there were salvaged.</source>
        <translation>%1; se rescataron las partes presentes.</translation>
    </message>
</context>
<context>
    <name>TTorvaListView</name>
    <message>
        <source>File Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>File Path</source>
        <translation>Ruta</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Tamaño comprimido</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Compresión</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comentario</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Cifrado</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Atributos</translation>
    </message>
</context>
<context>
    <name>TTorvaTreeView</name>
    <message>
        <source>Archive</source>
        <translation>Archivo comprimido</translation>
    </message>
</context>
<context>
    <name>TWorkRunner</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Cancelando...</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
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
        <translation>El texto del archivo, de solo lectura</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Browse, test and edit ZIP archives.</source>
        <translation>Examinar, probar y editar archivos ZIP.</translation>
    </message>
    <message>
        <source>The ZIP archives to open, each in a window of its own.</source>
        <translation>Los archivos ZIP que se abren, cada uno en su propia ventana.</translation>
    </message>
    <message>
        <source>[archive...]</source>
        <translation>[archivo...]</translation>
    </message>
    <message>
        <source>--extract-here needs the archives to extract.</source>
        <translation>--extract-here necesita los archivos comprimidos que se extraen.</translation>
    </message>
    <message>
        <source>Extract each archive beside it, and open no window: an archive that holds one folder or one file puts it directly there, any other goes into a new folder named after the archive.</source>
        <translation>Extraer cada archivo comprimido junto a él, sin abrir ninguna ventana: uno que contiene una sola carpeta o un solo archivo lo deja directamente allí; cualquier otro va a una carpeta nueva con su nombre.</translation>
    </message>
</context>
</TS>
