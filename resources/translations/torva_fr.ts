<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>Engine</name>
    <message>
        <source>Not a ZIP archive</source>
        <translation>Pas une archive ZIP</translation>
    </message>
    <message>
        <source>The central directory is damaged</source>
        <translation>Le répertoire central est endommagé</translation>
    </message>
    <message>
        <source>CRC-32 or size mismatch</source>
        <translation>CRC-32 ou taille incorrects</translation>
    </message>
    <message>
        <source>the data is damaged (CRC-32 or size mismatch)</source>
        <translation>les données sont endommagées (CRC-32 ou taille incorrects)</translation>
    </message>
    <message>
        <source>encrypted, no password</source>
        <translation>chiffré, sans mot de passe</translation>
    </message>
    <message>
        <source>strong encryption not supported</source>
        <translation>chiffrement fort non pris en charge</translation>
    </message>
    <message>
        <source>the target lies outside the extraction folder</source>
        <translation>la cible se trouve hors du dossier d’extraction</translation>
    </message>
    <message>
        <source>the name names no file</source>
        <translation>le nom ne désigne aucun fichier</translation>
    </message>
    <message>
        <source>the name is an absolute path</source>
        <translation>le nom est un chemin absolu</translation>
    </message>
    <message>
        <source>the name holds a NUL byte</source>
        <translation>le nom contient un octet NUL</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Erreur de lecture</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Erreur d’écriture</translation>
    </message>
    <message>
        <source>No archive is open</source>
        <translation>Aucune archive n’est ouverte</translation>
    </message>
    <message>
        <source>No password to encrypt the added entries with</source>
        <translation>Aucun mot de passe pour chiffrer les entrées ajoutées</translation>
    </message>
    <message>
        <source>The archive comment is longer than 65535 bytes</source>
        <translation>Le commentaire de l’archive dépasse 65535 octets</translation>
    </message>
    <message>
        <source>An archive cannot be rewritten into itself</source>
        <translation>Une archive ne peut pas être réécrite dans elle-même</translation>
    </message>
    <message>
        <source>Unable to create directory</source>
        <translation>Impossible de créer le dossier</translation>
    </message>
</context>
<context>
    <name>TExtractReport</name>
    <message>
        <source>1 entry of &quot;%1&quot; was not extracted into &quot;%2&quot;: its name leads outside that folder or through a symbolic link.</source>
        <translation>1 entrée de «&#xa0;%1&#xa0;» n’a pas été extraite dans «&#xa0;%2&#xa0;»&#xa0;: son nom mène hors de ce dossier ou passe par un lien symbolique.</translation>
    </message>
    <message>
        <source>%1 entries of &quot;%2&quot; were not extracted into &quot;%3&quot;: their names lead outside that folder or through a symbolic link.</source>
        <translation>%1 entrées de «&#xa0;%2&#xa0;» n’ont pas été extraites dans «&#xa0;%3&#xa0;»&#xa0;: leurs noms mènent hors de ce dossier ou passent par un lien symbolique.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was not extracted whole into &quot;%2&quot;.

</source>
        <translation>«&#xa0;%1&#xa0;» n’a pas été extraite entièrement dans «&#xa0;%2&#xa0;».

</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its data is damaged (CRC-32 or size mismatch):
</source>
        <translation>1 entrée n’a pas été extraite&#xa0;: ses données sont endommagées (CRC-32 ou taille incorrects)&#xa0;:
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their data is damaged (CRC-32 or size mismatch):
</source>
        <translation>%1 entrées n’ont pas été extraites&#xa0;: leurs données sont endommagées (CRC-32 ou taille incorrects)&#xa0;:
</translation>
    </message>
    <message>
        <source>1 entry was not extracted because of an error:
</source>
        <translation>1 entrée n’a pas été extraite à cause d’une erreur&#xa0;:
</translation>
    </message>
    <message>
        <source>%1 entries were not extracted because of errors:
</source>
        <translation>%1 entrées n’ont pas été extraites à cause d’erreurs&#xa0;:
</translation>
    </message>
    <message>
        <source>1 entry was not extracted: its name leads outside the chosen folder or through a symbolic link.</source>
        <translation>1 entrée n’a pas été extraite&#xa0;: son nom mène hors du dossier choisi ou passe par un lien symbolique.</translation>
    </message>
    <message>
        <source>%1 entries were not extracted: their names lead outside the chosen folder or through a symbolic link.</source>
        <translation>%1 entrées n’ont pas été extraites&#xa0;: leurs noms mènent hors du dossier choisi ou passent par un lien symbolique.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Torva Demo Application</source>
        <translation>Application de démonstration Torva</translation>
    </message>
    <message>
        <source>    &amp;New    </source>
        <translation>&amp;Nouveau</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
    <message>
        <source>&amp;Save as</source>
        <translation>&amp;Enregistrer sous</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>A&amp;jouter</translation>
    </message>
    <message>
        <source>&amp;Extract</source>
        <translation>E&amp;xtraire</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Affic&amp;her</translation>
    </message>
    <message>
        <source>Note&amp;pad</source>
        <translation>É&amp;diteur</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>Find Fi&amp;le:</source>
        <translation>&amp;Rechercher&#xa0;:</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>&amp;Wildcard: </source>
        <translation>&amp;Masque&#xa0;: </translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtrer</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Sélectionner</translation>
    </message>
    <message>
        <source>Deselect</source>
        <translation>Désélectionner</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Archives &amp;récentes</translation>
    </message>
    <message>
        <source>Act&amp;ions</source>
        <translation>&amp;Actions</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>&amp;New Zip Archive</source>
        <translation>&amp;Nouvelle archive ZIP</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>&amp;Open Zip Archive</source>
        <translation>&amp;Ouvrir une archive ZIP</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save Zip Archive as</source>
        <translation>&amp;Enregistrer l’archive ZIP sous</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Test Zip Archive Integrity</source>
        <translation>&amp;Tester l’intégrité de l’archive ZIP</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>&amp;Close Zip Archive</source>
        <translation>&amp;Fermer l’archive ZIP</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Tout sélectionner</translation>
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
        <translation>&amp;Inverser la sélection</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>&amp;Add Files to Zip</source>
        <translation>&amp;Ajouter des fichiers à l’archive</translation>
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
        <translation>&amp;Extraire les fichiers sélectionnés</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>E&amp;xtract All Files</source>
        <translation>E&amp;xtraire tous les fichiers</translation>
    </message>
    <message>
        <source>Ctrl+Alt+A</source>
        <translation>Ctrl+Alt+A</translation>
    </message>
    <message>
        <source>Delete Selected Files</source>
        <translation>Supprimer les fichiers sélectionnés</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Find &amp;File</source>
        <translation>&amp;Rechercher un fichier</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>Large Icons</source>
        <translation>Grandes icônes</translation>
    </message>
    <message>
        <source>Small Icons</source>
        <translation>Petites icônes</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>&amp;Add Files</source>
        <translation>&amp;Ajouter des fichiers</translation>
    </message>
    <message>
        <source>Insert file in selected folder</source>
        <translation>Insérer un fichier dans le dossier sélectionné</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Up One Folder</source>
        <translation>Monter d’un ni&amp;veau</translation>
    </message>
    <message>
        <source>Alt+Up</source>
        <translation>Alt+Up</translation>
    </message>
    <message>
        <source>Archive &amp;Comment...</source>
        <translation>&amp;Commentaire de l’archive...</translation>
    </message>
    <message>
        <source>Delete folder</source>
        <translation>Supprimer le dossier</translation>
    </message>
    <message>
        <source>Torva</source>
        <translation>Torva</translation>
    </message>
    <message>
        <source>Browse, test and edit a ZIP archive</source>
        <translation>Parcourir, tester et modifier une archive ZIP</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Barre d’outils</translation>
    </message>
    <message>
        <source>The main commands</source>
        <translation>Les commandes principales</translation>
    </message>
    <message>
        <source>Creates a new, empty archive</source>
        <translation>Crée une nouvelle archive vide</translation>
    </message>
    <message>
        <source>Opens an archive</source>
        <translation>Ouvre une archive</translation>
    </message>
    <message>
        <source>Saves the archive under another name</source>
        <translation>Enregistre l’archive sous un autre nom</translation>
    </message>
    <message>
        <source>Adds files to the archive</source>
        <translation>Ajoute des fichiers à l’archive</translation>
    </message>
    <message>
        <source>Extracts the selected entries</source>
        <translation>Extrait les entrées sélectionnées</translation>
    </message>
    <message>
        <source>Opens the selected entry with its program</source>
        <translation>Ouvre l’entrée sélectionnée avec son programme</translation>
    </message>
    <message>
        <source>Shows the selected entry in a text editor</source>
        <translation>Affiche l’entrée sélectionnée dans un éditeur de texte</translation>
    </message>
    <message>
        <source>Tests every entry of the archive</source>
        <translation>Teste chaque entrée de l’archive</translation>
    </message>
    <message>
        <source>Deletes the selected entries from the archive</source>
        <translation>Supprime de l’archive les entrées sélectionnées</translation>
    </message>
    <message>
        <source>Filter and find bar</source>
        <translation>Barre de filtre et de recherche</translation>
    </message>
    <message>
        <source>Finds entries by name and filters or selects the list by a wildcard</source>
        <translation>Recherche des entrées par leur nom, filtre ou sélectionne la liste selon un masque</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>Le nom ou le masque à rechercher</translation>
    </message>
    <message>
        <source>Find file</source>
        <translation>Rechercher un fichier</translation>
    </message>
    <message>
        <source>The name or wildcard to find; Enter finds the next matching entry</source>
        <translation>Le nom ou le masque à rechercher&#xa0;; Entrée trouve l’entrée correspondante suivante</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Trouve l’entrée suivante dont le nom correspond</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect</source>
        <translation>Le masque pour Filtrer, Sélectionner et Désélectionner</translation>
    </message>
    <message>
        <source>Wildcard</source>
        <translation>Masque</translation>
    </message>
    <message>
        <source>The wildcard for Filter, Select and Deselect; Enter filters the list</source>
        <translation>Le masque pour Filtrer, Sélectionner et Désélectionner&#xa0;; Entrée filtre la liste</translation>
    </message>
    <message>
        <source>Shows only the files that match the wildcard</source>
        <translation>N’affiche que les fichiers qui correspondent au masque</translation>
    </message>
    <message>
        <source>Selects the items that match the wildcard</source>
        <translation>Sélectionne les éléments qui correspondent au masque</translation>
    </message>
    <message>
        <source>Deselects the items that match the wildcard</source>
        <translation>Désélectionne les éléments qui correspondent au masque</translation>
    </message>
    <message>
        <source>Folders and files</source>
        <translation>Dossiers et fichiers</translation>
    </message>
    <message>
        <source>The archive&apos;s folders beside its files</source>
        <translation>Les dossiers de l’archive à côté de ses fichiers</translation>
    </message>
    <message>
        <source>Archive folders</source>
        <translation>Dossiers de l’archive</translation>
    </message>
    <message>
        <source>The folders of the archive; the selected one is shown in the file list</source>
        <translation>Les dossiers de l’archive&#xa0;; celui qui est sélectionné s’affiche dans la liste des fichiers</translation>
    </message>
    <message>
        <source>Archive files</source>
        <translation>Fichiers de l’archive</translation>
    </message>
    <message>
        <source>The entries of the shown folder; Enter opens one, Backspace goes up one folder</source>
        <translation>Les entrées du dossier affiché&#xa0;; Entrée en ouvre une, Retour arrière remonte d’un dossier</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Colonnes</translation>
    </message>
    <message>
        <source>Click a column to sort by it</source>
        <translation>Cliquez sur une colonne pour trier selon elle</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Barre d’état</translation>
    </message>
    <message>
        <source>The archive&apos;s entries, sizes and selection</source>
        <translation>Les entrées, les tailles et la sélection de l’archive</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>The progress of the running command</source>
        <translation>La progression de la commande en cours</translation>
    </message>
    <message>
        <source>Archive summary</source>
        <translation>Résumé de l’archive</translation>
    </message>
    <message>
        <source>The number of entries, their sizes and the selection</source>
        <translation>Le nombre d’entrées, leurs tailles et la sélection</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>The focused entry, or what the last command did</source>
        <translation>L’entrée active, ou ce qu’a fait la dernière commande</translation>
    </message>
    <message>
        <source>Progress area</source>
        <translation>Zone de progression</translation>
    </message>
    <message>
        <source>Where the progress of a command shows</source>
        <translation>L’endroit où s’affiche la progression d’une commande</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Barre de menus</translation>
    </message>
    <message>
        <source>The window&apos;s menus</source>
        <translation>Les menus de la fenêtre</translation>
    </message>
    <message>
        <source>Archives: new, open, save, test, close</source>
        <translation>Archives&#xa0;: nouvelle, ouvrir, enregistrer, tester, fermer</translation>
    </message>
    <message>
        <source>The archives opened last</source>
        <translation>Les dernières archives ouvertes</translation>
    </message>
    <message>
        <source>Commands on the entries</source>
        <translation>Commandes sur les entrées</translation>
    </message>
    <message>
        <source>Find and the archive comment</source>
        <translation>La recherche et le commentaire de l’archive</translation>
    </message>
    <message>
        <source>File list menu</source>
        <translation>Menu de la liste des fichiers</translation>
    </message>
    <message>
        <source>Commands on the selected entries</source>
        <translation>Commandes sur les entrées sélectionnées</translation>
    </message>
    <message>
        <source>How the file list shows its items</source>
        <translation>La façon dont la liste des fichiers affiche ses éléments</translation>
    </message>
    <message>
        <source>Folder tree menu</source>
        <translation>Menu de l’arborescence des dossiers</translation>
    </message>
    <message>
        <source>Commands on the selected folder</source>
        <translation>Commandes sur le dossier sélectionné</translation>
    </message>
    <message>
        <source>Zip Files (*.zip)|*.zip|All Files (*.*)|*.*</source>
        <translation>Fichiers ZIP (*.zip)|*.zip|Tous les fichiers (*.*)|*.*</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*</source>
        <translation>Tous les fichiers (*.*)|*.*</translation>
    </message>
    <message>
        <source>Select Folder to extract files</source>
        <translation>Choisir le dossier où extraire les fichiers</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Chiffré</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Taille compressée</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Taux</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Commentaire</translation>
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
        <translation>Chemin</translation>
    </message>
    <message>
        <source> Cancelled.</source>
        <translation> Annulé.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Opening</source>
        <translation>Ouverture</translation>
    </message>
    <message>
        <source>Torva Demo   </source>
        <translation>Démo Torva   </translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be shown as an archive: %2.</source>
        <translation>«&#xa0;%1&#xa0;» ne peut pas être affiché comme une archive&#xa0;: %2.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Open Zip Archive</source>
        <translation>Ouvrir une archive ZIP</translation>
    </message>
    <message>
        <source>New Zip Archive</source>
        <translation>Nouvelle archive ZIP</translation>
    </message>
    <message>
        <source>Torva Demo</source>
        <translation>Démo Torva</translation>
    </message>
    <message>
        <source>Extracting</source>
        <translation>Extraction</translation>
    </message>
    <message>
        <source>Save Selected File as</source>
        <translation>Enregistrer le fichier sélectionné sous</translation>
    </message>
    <message>
        <source>Archive Comment</source>
        <translation>Commentaire de l’archive</translation>
    </message>
    <message>
        <source> 1 entry</source>
        <translation> 1 entrée</translation>
    </message>
    <message>
        <source> %1 entries</source>
        <translation> %1 entrées</translation>
    </message>
    <message>
        <source>, %1 (%2 packed)</source>
        <translation>, %1 (%2 compressés)</translation>
    </message>
    <message>
        <source>; %1 selected, %2</source>
        <translation>; %1 sélectionnés, %2</translation>
    </message>
    <message>
        <source> No entry matches &quot;%1&quot;.</source>
        <translation> Aucune entrée ne correspond à «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source> 1 file was not added to the archive.</source>
        <translation> 1 fichier n’a pas été ajouté à l’archive.</translation>
    </message>
    <message>
        <source> %1 files were not added to the archive.</source>
        <translation> %1 fichiers n’ont pas été ajoutés à l’archive.</translation>
    </message>
    <message>
        <source>Add Files to Zip</source>
        <translation>Ajouter des fichiers à l’archive</translation>
    </message>
    <message>
        <source>Adding files</source>
        <translation>Ajout des fichiers</translation>
    </message>
    <message>
        <source>Insert File in Selected Folder</source>
        <translation>Insérer un fichier dans le dossier sélectionné</translation>
    </message>
    <message>
        <source>Adding a file</source>
        <translation>Ajout d’un fichier</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>Are you sure to delete selected folder from archive?</source>
        <translation>Voulez-vous vraiment supprimer de l’archive le dossier sélectionné&#xa0;?</translation>
    </message>
    <message>
        <source>Save Zip Archive as</source>
        <translation>Enregistrer l’archive ZIP sous</translation>
    </message>
    <message>
        <source>Saving the archive</source>
        <translation>Enregistrement de l’archive</translation>
    </message>
    <message>
        <source>wrong password for %1
Password:</source>
        <translation>Mot de passe incorrect pour %1
Mot de passe&#xa0;:</translation>
    </message>
    <message>
        <source>%1 is encrypted.
Password:</source>
        <translation>%1 est chiffré.
Mot de passe&#xa0;:</translation>
    </message>
    <message>
        <source>Password for the added files:</source>
        <translation>Mot de passe des fichiers ajoutés&#xa0;:</translation>
    </message>
    <message>
        <source>Divider</source>
        <translation>Séparateur</translation>
    </message>
    <message>
        <source>Drag it to share the width between the folders and the files</source>
        <translation>Faites-le glisser pour partager la largeur entre les dossiers et les fichiers</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. It is the archive that is open now; choose another name.</source>
        <translation>Impossible de créer le fichier «&#xa0;%1&#xa0;»&#xa0;: c’est l’archive ouverte en ce moment. Choisissez un autre nom.</translation>
    </message>
    <message>
        <source>Alt+Return</source>
        <translation>Alt+Return</translation>
    </message>
    <message>
        <source>&amp;Repair Archive...</source>
        <translation>Ré&amp;parer l’archive...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a split archive of %2 parts, read as one: it cannot be changed.

Save it as one joined archive now? That archive can be changed.</source>
        <translation>«&#xa0;%1&#xa0;» est une archive fractionnée en %2 parties, lue comme une seule&#xa0;: elle ne peut pas être modifiée.

L’enregistrer maintenant en une seule archive&#xa0;? Cette archive pourra être modifiée.</translation>
    </message>
    <message>
        <source>Split Archive</source>
        <translation>Archive fractionnée</translation>
    </message>
    <message>
        <source>Repair Archive: the damaged archive</source>
        <translation>Réparer l’archive&#xa0;: l’archive endommagée</translation>
    </message>
    <message>
        <source>Repair Archive: save the repaired archive as</source>
        <translation>Réparer l’archive&#xa0;: enregistrer l’archive réparée sous</translation>
    </message>
    <message>
        <source>-repaired</source>
        <translation>-reparée</translation>
    </message>
    <message>
        <source>Repairing</source>
        <translation>Réparation</translation>
    </message>
    <message>
        <source>Add Folde&amp;r</source>
        <translation>Ajouter un doss&amp;ier</translation>
    </message>
    <message>
        <source>Test &amp;Zip</source>
        <translation>&amp;Tester</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>O&amp;utils</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>Tout &amp;désélectionner</translation>
    </message>
    <message>
        <source>Add &amp;Folder...</source>
        <translation>Ajouter un do&amp;ssier...</translation>
    </message>
    <message>
        <source>Ctrl+Shift+F</source>
        <translation>Ctrl+Shift+F</translation>
    </message>
    <message>
        <source>Sa&amp;ve Selected File as ...</source>
        <translation>En&amp;registrer le fichier sélectionné sous ...</translation>
    </message>
    <message>
        <source>View with &amp;Notepad</source>
        <translation>Affic&amp;her dans l’éditeur de texte</translation>
    </message>
    <message>
        <source>&amp;Protect with a password</source>
        <translation>&amp;Protéger par un mot de passe</translation>
    </message>
    <message>
        <source>&amp;Properties...</source>
        <translation>Pro&amp;priétés...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists. Overwrite it?</source>
        <translation>«&#xa0;%1&#xa0;» existe déjà. Le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>An operation is still running. Stop it and close the window?</source>
        <translation>Une opération est encore en cours. L’arrêter et fermer la fenêtre&#xa0;?</translation>
    </message>
    <message>
        <source>No program could open &quot;%1&quot;: the desktop has no program for files of its type.

View with Notepad shows it as text; Extract saves it.</source>
        <translation>Aucun programme n’a pu ouvrir «&#xa0;%1&#xa0;»&#xa0;: le bureau n’a aucun programme pour les fichiers de ce type.

«&#xa0;Afficher dans l’éditeur de texte&#xa0;» l’affiche comme du texte&#xa0;; «&#xa0;Extraire&#xa0;» l’enregistre.</translation>
    </message>
    <message>
        <source>Cannot Open File</source>
        <translation>Impossible d’ouvrir le fichier</translation>
    </message>
    <message>
        <source>No file is selected. Select the files to extract in the list, or use Extract All Files to extract the whole archive.</source>
        <translation>Aucun fichier n’est sélectionné. Sélectionnez dans la liste les fichiers à extraire, ou utilisez «&#xa0;Extraire tous les fichiers&#xa0;» pour extraire toute l’archive.</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>Extraction</translation>
    </message>
    <message>
        <source>1 file extracted to %1.</source>
        <translation>1 fichier extrait dans %1.</translation>
    </message>
    <message>
        <source>%1 files extracted to %2.</source>
        <translation>%1 fichiers extraits dans %2.</translation>
    </message>
    <message>
        <source>; %1 selected (%2 entries), %3</source>
        <translation>; %1 sélectionnés (%2 entrées), %3</translation>
    </message>
    <message>
        <source>; filter %1</source>
        <translation>; filtre %1</translation>
    </message>
    <message>
        <source>&amp;Keep the files&apos; folders</source>
        <translation>&amp;Conserver les dossiers des fichiers</translation>
    </message>
    <message>
        <source>Add Folder to Zip</source>
        <translation>Ajouter un dossier à l’archive</translation>
    </message>
    <message>
        <source>No file is selected. Select the files and folders to delete in the list.</source>
        <translation>Aucun fichier n’est sélectionné. Sélectionnez dans la liste les fichiers et dossiers à supprimer.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot; from the archive?</source>
        <translation>Supprimer «&#xa0;%1&#xa0;» de l’archive&#xa0;?</translation>
    </message>
    <message>
        <source>Delete these %1 entries from the archive?</source>
        <translation>Supprimer ces %1 entrées de l’archive&#xa0;?</translation>
    </message>
    <message>
        <source>Adds a folder with everything in it to the archive</source>
        <translation>Ajoute à l’archive un dossier avec tout son contenu</translation>
    </message>
    <message>
        <source>Zip Files (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|All Files (*.*)|*.*</source>
        <translation>Fichiers ZIP (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|Tous les fichiers (*.*)|*.*</translation>
    </message>
    <message>
        <source>Update %1 in the archive?</source>
        <translation>Mettre à jour %1 dans l’archive ?</translation>
    </message>
    <message>
        <source>Updating the archive</source>
        <translation>Mise à jour de l’archive</translation>
    </message>
    <message>
        <source>These files opened from the archive were saved, and the archive does not hold their changes:

%1

Update them in the archive before it closes?</source>
        <translation>Ces fichiers ouverts depuis l’archive ont été enregistrés, mais l’archive ne contient pas leurs modifications :

%1

Les mettre à jour dans l’archive avant sa fermeture ?</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Testing ...</source>
        <translation>Test en cours ...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Integrity test</source>
        <translation>Test d’intégrité</translation>
    </message>
    <message>
        <source>The result of the test of every entry</source>
        <translation>Le résultat du test de chaque entrée</translation>
    </message>
    <message>
        <source>Test results</source>
        <translation>Résultats du test</translation>
    </message>
    <message>
        <source>Each entry with the result of its test</source>
        <translation>Chaque entrée avec le résultat de son test</translation>
    </message>
    <message>
        <source>Closes the window once the test is over</source>
        <translation>Ferme la fenêtre une fois le test terminé</translation>
    </message>
    <message>
        <source>Stops the test</source>
        <translation>Arrête le test</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Résumé</translation>
    </message>
    <message>
        <source>How many entries passed, failed or were skipped</source>
        <translation>Combien d’entrées ont réussi, échoué ou ont été ignorées</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Arrêter</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SKIPPED</source>
        <translation>IGNORÉ</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>ERREUR</translation>
    </message>
    <message>
        <source>(%1 checked, %2 failed, %3 skipped).</source>
        <translation>(%1 testées, %2 en échec, %3 ignorées).</translation>
    </message>
    <message>
        <source>No errors detected on this zip file.</source>
        <translation>Aucune erreur détectée dans ce fichier ZIP.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected on this zip file</source>
        <translation>
            <numerusform>%n erreur détectée dans ce fichier ZIP</numerusform>
            <numerusform>%n erreurs détectées dans ce fichier ZIP</numerusform>
        </translation>
    </message>
    <message>
        <source>Not every entry could be checked</source>
        <translation>Toutes les entrées n’ont pas pu être testées</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 entries:</source>
        <translation>Arrêté après %1 entrées sur %2&#xa0;:</translation>
    </message>
    <message>
        <source>no errors detected.</source>
        <translation>aucune erreur détectée.</translation>
    </message>
    <message numerus="yes">
        <source>%n errors detected</source>
        <translation>
            <numerusform>%n erreur détectée</numerusform>
            <numerusform>%n erreurs détectées</numerusform>
        </translation>
    </message>
    <message>
        <source>not every entry could be checked</source>
        <translation>toutes les entrées n’ont pas pu être testées</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>testing... %1%</source>
        <translation>test en cours... %1 %</translation>
    </message>
    <message>
        <source>Test stopped - %1</source>
        <translation>Test arrêté – %1</translation>
    </message>
    <message>
        <source>Test finished - %1</source>
        <translation>Test terminé – %1</translation>
    </message>
    <message>
        <source>Progress of the entry</source>
        <translation>Progression de l’entrée</translation>
    </message>
    <message>
        <source>How far the test of the entry is</source>
        <translation>L’avancement du test de l’entrée</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Find File</source>
        <translation>Rechercher un fichier</translation>
    </message>
    <message>
        <source>&amp;File Name:</source>
        <translation>&amp;Nom du fichier&#xa0;:</translation>
    </message>
    <message>
        <source>Find Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Finds an entry by name anywhere in the archive</source>
        <translation>Recherche une entrée par son nom dans toute l’archive</translation>
    </message>
    <message>
        <source>The name or wildcard to find</source>
        <translation>Le nom ou le masque à rechercher</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nom du fichier</translation>
    </message>
    <message>
        <source>Finds the next entry whose name matches</source>
        <translation>Trouve l’entrée suivante dont le nom correspond</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Ferme la fenêtre</translation>
    </message>
</context>
<context>
    <name>TPropertiesDialog</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>%1 (1 entry)</source>
        <translation>%1 (1 entrée)</translation>
    </message>
    <message>
        <source>%1 (%2 entries)</source>
        <translation>%1 (%2 entrées)</translation>
    </message>
    <message>
        <source>Properties of %1</source>
        <translation>Propriétés de %1</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Fichier&#xa0;:</translation>
    </message>
    <message>
        <source>, in %1 parts (a split archive, read as one)</source>
        <translation>, en %1 parties (une archive fractionnée, lue comme une seule)</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille&#xa0;:</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>1 folder</source>
        <translation>1 dossier</translation>
    </message>
    <message>
        <source>%1 folders</source>
        <translation>%1 dossiers</translation>
    </message>
    <message>
        <source>Entries:</source>
        <translation>Entrées&#xa0;:</translation>
    </message>
    <message>
        <source>%1 (%2, %3)</source>
        <translation>%1 (%2, %3)</translation>
    </message>
    <message>
        <source>Unpacked:</source>
        <translation>Décompressé&#xa0;:</translation>
    </message>
    <message>
        <source>Packed:</source>
        <translation>Compressé&#xa0;:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Taux&#xa0;:</translation>
    </message>
    <message>
        <source>%1% saved</source>
        <translation>%1 % d’économie</translation>
    </message>
    <message>
        <source>Methods:</source>
        <translation>Méthodes&#xa0;:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>Encryption:</source>
        <translation>Chiffrement&#xa0;:</translation>
    </message>
    <message>
        <source>1 entry encrypted</source>
        <translation>1 entrée chiffrée</translation>
    </message>
    <message>
        <source>%1 entries encrypted</source>
        <translation>%1 entrées chiffrées</translation>
    </message>
    <message>
        <source>Zip64:</source>
        <translation>Zip64&#xa0;:</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>oui</translation>
    </message>
    <message>
        <source>no</source>
        <translation>non</translation>
    </message>
    <message>
        <source>; the stored offsets do not count %1 of them</source>
        <translation>; les positions enregistrées n’en comptent pas %1</translation>
    </message>
    <message>
        <source>Data in front:</source>
        <translation>Données en tête&#xa0;:</translation>
    </message>
    <message>
        <source>Written by:</source>
        <translation>Écrit par&#xa0;:</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>Oldest entry:</source>
        <translation>Entrée la plus ancienne&#xa0;:</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Newest entry:</source>
        <translation>Entrée la plus récente&#xa0;:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Commentaire&#xa0;:</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Commentaire</translation>
    </message>
    <message>
        <source>The archive&apos;s comment</source>
        <translation>Le commentaire de l’archive</translation>
    </message>
</context>
<context>
    <name>TQtInteraction</name>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Remplacer</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Ignorer</translation>
    </message>
    <message>
        <source>Overwrite &amp;all</source>
        <translation>Remplacer &amp;tout</translation>
    </message>
    <message>
        <source>S&amp;kip all</source>
        <translation>I&amp;gnorer tout</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>The text to edit</source>
        <translation>Le texte à modifier</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Impossible de créer le dossier «&#xa0;%1&#xa0;».</translation>
    </message>
</context>
<context>
    <name>TRepairReportDialog</name>
    <message>
        <source>recovered</source>
        <translation>récupérée</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>non vérifiée</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>endommagée</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>perdue</translation>
    </message>
    <message>
        <source>Repair Archive</source>
        <translation>Réparer l’archive</translation>
    </message>
    <message>
        <source>%1 recovered, %2 not checked, %3 damaged, %4 lost.</source>
        <translation>%1 récupérées, %2 non vérifiées, %3 endommagées, %4 perdues.</translation>
    </message>
    <message>
        <source>No central directory was found: the entries were found by scanning the file.</source>
        <translation>Aucun répertoire central n’a été trouvé&#xa0;: les entrées ont été trouvées en parcourant le fichier.</translation>
    </message>
    <message>
        <source>The repaired archive was written to &quot;%1&quot;; &quot;%2&quot; was left as it was.</source>
        <translation>L’archive réparée a été écrite dans «&#xa0;%1&#xa0;»&#xa0;; «&#xa0;%2&#xa0;» n’a pas été modifiée.</translation>
    </message>
    <message>
        <source>Nothing could be recovered from &quot;%1&quot;: no archive was written.</source>
        <translation>Rien n’a pu être récupéré de «&#xa0;%1&#xa0;»&#xa0;: aucune archive n’a été écrite.</translation>
    </message>
    <message>
        <source>Entries not checked were copied as they were found.</source>
        <translation>Les entrées non vérifiées ont été copiées telles qu’elles ont été trouvées.</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Entrée</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Raison</translation>
    </message>
    <message>
        <source>&amp;Open Repaired Archive</source>
        <translation>&amp;Ouvrir l’archive réparée</translation>
    </message>
    <message>
        <source>Repaired entries</source>
        <translation>Entrées réparées</translation>
    </message>
    <message>
        <source>Each entry found with what became of it</source>
        <translation>Chaque entrée trouvée et ce qu’elle est devenue</translation>
    </message>
    <message>
        <source>The %1 parts of the split archive were read as one.</source>
        <translation>Les %1 parties de l’archive fractionnée ont été lues comme une seule.</translation>
    </message>
    <message>
        <source>%1; the parts that are there were salvaged.</source>
        <translation>%1 ; les parties présentes ont été récupérées.</translation>
    </message>
</context>
<context>
    <name>TTorvaListView</name>
    <message>
        <source>File Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>File Path</source>
        <translation>Chemin</translation>
    </message>
    <message>
        <source>File Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Compressed Size</source>
        <translation>Taille compressée</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Taux</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Commentaire</translation>
    </message>
    <message>
        <source>CRC</source>
        <translation>CRC</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Chiffré</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Attributs</translation>
    </message>
</context>
<context>
    <name>TTorvaTreeView</name>
    <message>
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
</context>
<context>
    <name>TWorkRunner</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Annulation...</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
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
        <translation>Le texte du fichier, en lecture seule</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Browse, test and edit ZIP archives.</source>
        <translation>Parcourir, tester et modifier des archives ZIP.</translation>
    </message>
    <message>
        <source>The ZIP archives to open, each in a window of its own.</source>
        <translation>Les archives ZIP à ouvrir, chacune dans sa propre fenêtre.</translation>
    </message>
    <message>
        <source>[archive...]</source>
        <translation>[archive...]</translation>
    </message>
    <message>
        <source>--extract-here needs the archives to extract.</source>
        <translation>--extract-here a besoin des archives à extraire.</translation>
    </message>
    <message>
        <source>Extract each archive beside it, and open no window: an archive that holds one folder or one file puts it directly there, any other goes into a new folder named after the archive.</source>
        <translation>Extraire chaque archive à côté d’elle, sans ouvrir de fenêtre&#xa0;: une archive qui contient un seul dossier ou un seul fichier le place directement là, toute autre va dans un nouveau dossier nommé d’après l’archive.</translation>
    </message>
</context>
</TS>
