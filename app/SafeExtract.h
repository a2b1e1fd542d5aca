// Writing entries under one chosen folder, never outside it.
//
// A name is resolved lexically first: "." and empty inner components go, ".." climbs one
// level, and a name that is absolute or climbs above the folder is refused. The folders on
// the way are then created or entered one component at a time relative to the open folder,
// refusing any component that is a symbolic link, and the file is opened with O_NOFOLLOW,
// so neither a hostile name nor a link already inside the folder leads elsewhere.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TTorvaEntriesEntry;

class TFolderWriter {
public:
    // Opens Root (which must exist and be a folder). Raises EInOutError when it cannot.
    explicit TFolderWriter(const QString& Root);
    ~TFolderWriter();
    TFolderWriter(const TFolderWriter&) = delete;
    TFolderWriter& operator=(const TFolderWriter&) = delete;

    // The components of RelativeName (separators "\" and "/") once "." and ".." are
    // resolved; none when the name is absolute or leaves the folder.
    static std::optional<QStringList> ResolveInside(const QString& RelativeName);

    // Creates the folders Folders[0]/Folders[1]/... below Root that are missing.
    // False when a component is a symbolic link (nothing is created from there on).
    // Raises EInOutError when a folder cannot be created.
    bool MakeFolders(const QStringList& Folders);

    // Extracts Entry to the path Path (folders, then the file name) below Root, creating
    // the missing folders; a directory entry only creates its folder. False when the path
    // is refused (a symbolic link on the way or at the target). Raises what creating the
    // file or the extraction raises.
    bool ExtractEntry(TTorvaEntriesEntry& Entry, const QStringList& Path);

    // Root/Path, for messages and for callers that hand the file on.
    QString PathOf(const QStringList& Path) const;

private:
    // The folder Folders below Root, opened (created when Create); -1 when refused.
    int OpenFolder(const QStringList& Folders, bool Create);

    QString FRoot;
    int FRootFd = -1;
};
