/*
 * Unpacks archives beside themselves without a question about where to. RunExtractHere takes the
 * archives one by one and hands each to ExtractHere, which opens it and asks SingleTopName whether
 * all entries share one top name. If they do and the name is free, the entries go directly into
 * the archive's folder, otherwise into a new one from CreateFreeFolder. Errors travel as
 * exceptions up to RunExtractHere, which turns them into messages and an exit code.
 */
#include "ExtractHere.h"

#include "ExtractAll.h"
#include "Interaction.h"
#include "NameCodec.h"
#include "ShownNames.h"
#include "Torva.h"
#include "TorvaJoined.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

QString ExtractHereBaseName(const QString& Archive) {
    const QString Name = QFileInfo(Archive).fileName();
    const qsizetype Dot = Name.lastIndexOf(u'.');
    // A dot at position 0 does not count, so ".zip" stays whole instead of giving an empty folder
    // name; "photos.tar.zip" gives "photos.tar".
    return Dot > 0 ? Name.left(Dot) : Name;
}

QString CreateFreeFolder(const QString& Parent, const QString& BaseName) {
    for (int n = 1;; ++n) {
        const QString Name = n == 1 ? BaseName : QStringLiteral("%1 (%2)").arg(BaseName).arg(n);
        const QString Path = QDir(Parent).filePath(Name);
        if (::mkdir(QFile::encodeName(Path).constData(), 0777) == 0) return Path;
        // errno is saved at once, because building the message below may change it.
        const int e = errno;
        // Only a taken name leads to the next number. Another error, such as a missing permission,
        // would recur for each name, so it is raised at once; the limit of 10000 ends the search.
        if (e != EEXIST || n == 10000)
            throw EInOutError("Cannot create folder \"" + Path.toStdString() + "\". " + std::strerror(e), e);
    }
}

namespace {

// The one name every entry lies at or below, as extracting would name them on disk: a
// folder (Folder true) or the single file. "" when the entries have several top names,
// none, or one that would lead outside the folder.
std::string SingleTopName(TTorvaEntries& Entries, bool& Folder) {
    std::string Top;
    Folder = false;
    for (int i = 0; i < Entries.Count(); ++i) {
        TTorvaEntriesEntry& Entry = Entries.Items(i);
        const ops::TShownName Shown = ops::ShownName(ops::ExtractName(Entry));
        const std::string Full = Shown.Folder + Shown.File;
        const std::string File = TTorva::EntryFileName(Full);
        std::string Reason;
        const auto Folders = ops::ResolveInside(TTorva::EntryFilePath(Full), Reason);
        // One such name sends the whole archive to a new folder; ExtractShown makes the same check
        // there and reports the entry as left out.
        if (!Folders || File == "." || File == "..") return {};
        const std::string Name = Folders->empty() ? File : Folders->front();
        // "docs\a.txt" and "docs\b.txt" both give "docs" and go on; "a.txt" followed by "b.txt"
        // differ and end the search.
        if (Name.empty() || (!Top.empty() && Name != Top)) return {};
        Top = Name;
        Folder = Folder || !Folders->empty() || Entry.IsDirectory();
    }
    return Top;
}

}  // namespace

TExtractHereResult ExtractHere(const QString& Archive) {
    const QFileInfo Info(Archive);
    TTorva Zip;
    const std::string Path = QFile::encodeName(Info.absoluteFilePath()).toStdString();
    // A part of a split archive extracts the joined parts.
    const torva::TSplitParts Split = torva::FindSplitParts(Path);
    if (Split.Scheme != torva::TSplitScheme::None)
        Zip.OpenStream(torva::OpenSplitArchive(Split));
    else
        Zip.OpenStream(std::make_unique<TFileStream>(Path, fmOpenRead));
    if (!Zip.IsZipFile()) {
        const std::string Why = Zip.LastParseError().empty() ? "Not a ZIP archive" : Zip.LastParseError();
        throw EZipError("\"" + Archive.toStdString() + "\" cannot be extracted: " + Why + ".");
    }
    TExtractHereResult Result;
    // One folder or one file at the top goes directly beside the archive, unless that name
    // is taken; nothing that exists is ever replaced.
    bool Folder = false;
    const std::string Top = SingleTopName(Zip.Entries(), Folder);
    if (!Top.empty()) {
        const QString Target = QDir(Info.absolutePath()).filePath(QFile::decodeName(Top.c_str()));
        const QFileInfo Taken(Target);
        // For a folder, mkdir tests and claims the name in one step. For a file, exists() follows
        // links and is false for a dangling one, hence the second test.
        const bool Free =
            Folder ? ::mkdir(QFile::encodeName(Target).constData(), 0777) == 0 : !Taken.exists() && !Taken.isSymLink();
        if (Free) {
            Result.Folder = Target;
            // The root is the archive's folder, not Target, because the entry names already begin
            // with Top: rooted at Target, "docs\a.txt" would land in "docs/docs".
            ExtractAllEntries(Zip.Entries(), QFile::encodeName(Info.absolutePath()).toStdString(), Result.Report,
                              [](const ops::TEntryTarget&) { return ops::TExisting::Keep; });
            return Result;
        }
    }
    Result.Folder = CreateFreeFolder(Info.absolutePath(), ExtractHereBaseName(Archive));
    ExtractAllEntries(Zip.Entries(), QFile::encodeName(Result.Folder).toStdString(), Result.Report);
    return Result;
}

int RunExtractHere(const QStringList& Archives, TInteraction* Interaction) {
    int Code = 0;
    // Code is set to 1 here and not reset, so one failure decides the exit code even when later
    // archives succeed.
    const auto Tell = [&](const QString& Text, const QString& Caption, QMessageBox::Icon Icon) {
        std::fprintf(stderr, "torva: %s\n", Text.toLocal8Bit().constData());
        if (Interaction) Interaction->MessageBox(nullptr, Text, Caption, Icon, QMessageBox::Ok);
        Code = 1;
    };
    for (const QString& Archive : Archives) {
        // The try block lies inside the loop, so an archive that fails does not stop the ones
        // after it.
        try {
            const TExtractHereResult Result = ExtractHere(Archive);
            const int Skipped = Result.Report.Outside();
            if (Skipped > 0) {
                // Archive and folder go into one arg() call, which fills both places at once; in
                // chained calls a "%1" inside a file name would be taken for a placeholder.
                const QString Text =
                    Skipped == 1 ? TExtractReport::tr(
                                       "1 entry of \"%1\" was not extracted into \"%2\": its name leads outside "
                                       "that folder or through a symbolic link.")
                                       .arg(Archive, Result.Folder)
                                 : TExtractReport::tr(
                                       "%1 entries of \"%2\" were not extracted into \"%3\": their names lead "
                                       "outside that folder or through a symbolic link.")
                                       .arg(Skipped)
                                       .arg(Archive, Result.Folder);
                Tell(Text, TExtractReport::tr("Warning"), QMessageBox::Warning);
            }
            const QString Failures = Result.Report.FailureText();
            if (!Failures.isEmpty())
                Tell(TExtractReport::tr("\"%1\" was not extracted whole into \"%2\".\n\n").arg(Archive, Result.Folder) +
                         Failures,
                     TExtractReport::tr("Warning"), QMessageBox::Warning);
        } catch (const std::exception& e) {
            Tell(DecodeName(e.what()), TExtractReport::tr("Error"), QMessageBox::Critical);
        }
    }
    return Code;
}
