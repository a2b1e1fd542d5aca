#include "ExtractAll.h"

#include "Cancelled.h"
#include "EngineTexts.h"
#include "Interaction.h"
#include "NameCodec.h"
#include "ShownNames.h"
#include "Torva.h"
#include "WorkRunner.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

ops::TExtractOptions WindowExtractOptions(ops::TExistingPolicy OnExisting) {
    return {.SetTimes = true, .SetModes = true, .OnExisting = std::move(OnExisting)};
}

ops::TExistingPolicy AskBeforeOverwriting(TInteraction& Interaction, TWorkRunner& Runner) {
    auto All = std::make_shared<std::optional<ops::TExisting>>();
    return [&Interaction, &Runner, All](const ops::TEntryTarget& Target) {
        if (*All) return **All;
        const QString Text = QCoreApplication::translate("TForm1", "\"%1\" exists. Overwrite it?")
                                 .arg(QString::fromStdString(Target.Joined()));
        QMessageBox::StandardButton Answer = QMessageBox::Cancel;
        // Extraction runs on the runner's worker thread; the question is asked on the
        // window's, over the progress dialog when that shows.
        Runner.Ask([&](QWidget* Over) {
            Answer = Interaction.MessageBox(Over, Text, QCoreApplication::translate("TForm1", "Confirm"),
                                            QMessageBox::Question, OverwriteButtons);
        });
        switch (Answer) {
            case QMessageBox::Yes:
                return ops::TExisting::Replace;
            case QMessageBox::YesToAll:
                *All = ops::TExisting::Replace;
                return ops::TExisting::Replace;
            case QMessageBox::NoToAll:
                *All = ops::TExisting::Keep;
                return ops::TExisting::Keep;
            case QMessageBox::No:
                return ops::TExisting::Keep;
            default:  // Cancel, Esc, the box closed: the whole extraction ends here
                Runner.Cancel();
                throw ECancelled();
        }
    };
}

void ExtractShown(ops::TFolderExtraction& Extraction, TTorvaEntriesEntry& Entry, const std::string& ShownPath,
                  TExtractReport& Report) {
    WorkCancelPoint();  // Cancel ends the work before the next entry
    // Qt writes file names in UTF-8, so the shown name is the file-system name as it stands.
    std::string File = TTorva::EntryFileName(ShownPath);
    std::string Reason;
    auto Folders = ops::ResolveInside(TTorva::EntryFilePath(ShownPath), Reason);
    if (!Folders || File == "." || File == "..") {
        Report.AddOutside();
        return;
    }
    const QString Name = ShownEntryText(Entry);
    if (Entry.IsDirectory() && !File.empty()) {
        Folders->push_back(File);
        File.clear();
    }
    // An entry the engine cannot read is reported with the others at the end; the rest goes on.
    try {
        Report.Add(Extraction.Add(Entry, {*Folders, File}), Name);
    } catch (const ECancelled&) {
        throw;  // Cancel ends the whole extraction
    } catch (const std::exception& Error) {
        Report.AddFailed(Name, EngineText(Error.what()));
    }
}

void FinishExtraction(ops::TFolderExtraction& Extraction, TExtractReport& Report) {
    Extraction.Finish([&](TTorvaEntriesEntry& Entry, const ops::TExtractResult& Result, std::exception_ptr Error) {
        if (!Error) return Report.Add(Result, ShownEntryText(Entry));
        try {
            std::rethrow_exception(Error);
        } catch (const ECancelled&) {
            throw;
        } catch (const std::exception& Raised) {
            Report.AddFailed(ShownEntryText(Entry), EngineText(Raised.what()));
        }
    });
}

void ExtractAllEntries(TTorvaEntries& Entries, const std::string& Target, TExtractReport& Report,
                       ops::TExistingPolicy OnExisting, const std::function<void(TTorvaEntriesEntry&)>& BeforeEach) {
    ops::TExtractionFolder Folder(Target, false);
    ops::TFolderExtraction Extraction(Folder, WindowExtractOptions(std::move(OnExisting)));
    for (int i = 0; i < Entries.Count(); ++i) {
        TTorvaEntriesEntry& Entry = Entries.Items(i);
        // The name of the Unicode Path field where it matches, shown as the views show names.
        const ops::TShownName Shown = ops::ShownName(ops::ExtractName(Entry));
        WorkCancelPoint();
        if (BeforeEach) BeforeEach(Entry);
        ExtractShown(Extraction, Entry, Shown.Folder + Shown.File, Report);
    }
    FinishExtraction(Extraction, Report);
}
