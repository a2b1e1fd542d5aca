// Shared set-up of the main-window tests: one QApplication with settings in a scratch
// folder, a scratch folder per test (also $TMPDIR, so temporary copies land there), archives
// made by Info-ZIP's zip or by the byte builder, and a TForm1 driven by a scripted
// interaction.
#pragma once

#include "ScriptedInteraction.h"
#include "Unit1.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

inline QApplication& TestApp() {
    static int Argc = 1;
    static char Name[] = "torva_app_tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication* App = [] {
        static QTemporaryDir Settings;
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
        auto* a = new QApplication(Argc, Argv);
        QApplication::setOrganizationName(QStringLiteral("TorvaTests"));
        QApplication::setApplicationName(QStringLiteral("torva_app_tests"));
        return a;
    }();
    return *App;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path();
        QDir(Root).mkpath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(Root + QStringLiteral("/tmp")));
        QSettings().remove(QStringLiteral("Add"));  // the add dialog's remembered option
        auto Scripted = std::make_unique<TScriptedInteraction>();
        Script = Scripted.get();
        Form = std::make_unique<TForm1>(std::move(Scripted));
    }
    void TearDown() override {
        Form.reset();
        qunsetenv("TMPDIR");
    }

    QString Path(const QString& Relative) const { return Root + u'/' + Relative; }

    // Every file and folder below Folder, relative, sorted.
    static QStringList Listing(const QString& Folder) {
        QStringList Result;
        QDirIterator It(Folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) Result << QDir(Folder).relativeFilePath(It.next());
        Result.sort();
        return Result;
    }

    void WriteFile(const QString& Relative, const QByteArray& Bytes) const {
        const QString Full = Path(Relative);
        QDir().mkpath(QFileInfo(Full).absolutePath());
        QFile File(Full);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Bytes);
    }
    static QByteArray ReadFile(const QString& Full) {
        QFile File(Full);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    // Runs a peer program (zip, 7z) in Root/Folder; true when it ended with exit code 0.
    bool RunPeer(const QString& Folder, const QString& Program, const QStringList& Args) const {
        QProcess Peer;
        Peer.setWorkingDirectory(Path(Folder));
        Peer.start(Program, Args);
        const bool Finished = Peer.waitForFinished(30000);
        EXPECT_TRUE(Finished) << Program.toStdString() << " did not finish";
        EXPECT_EQ(Peer.exitCode(), 0) << Peer.readAllStandardError().toStdString();
        return Finished && Peer.exitCode() == 0;
    }
    // Zips the tree below Root/Source with Info-ZIP's zip -r (folder entries included).
    QString ZipTree(const QString& Source, const QString& Archive) const {
        RunPeer(Source, QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-r"), Path(Archive), QStringLiteral(".")});
        return Path(Archive);
    }
    QString BuildZip(const QString& Archive, const std::vector<zipbuilder::Entry>& Entries) const {
        const zipbuilder::Archive A = zipbuilder::Build(Entries);
        QFile File(Path(Archive));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(A.bytes.data(), qint64(A.bytes.size()));
        return Path(Archive);
    }

    // Runs Open with the dialog answering Archive.
    void Open(const QString& Archive) {
        Script->FileAnswers.push_back(QStringList{Archive});
        Form->OpenZipArchive1->trigger();
    }

    // ---- the views ------------------------------------------------------------------------
    TTorvaListView& List() const { return *Form->TorvaListView1; }
    TTorvaTreeView& Tree() const { return *Form->TorvaTreeView1; }
    QStringList Captions() const {
        QStringList Result;
        for (int i = 0; i < List().Count(); ++i) Result << List().Caption(i);
        return Result;
    }
    int Item(const QString& Caption) const {
        for (int i = 0; i < List().Count(); ++i)
            if (List().Caption(i) == Caption) return i;
        return -1;
    }
    // The text of Item's column whose Tag is Tag.
    QString Field(int Row, int Tag) const { return List().SubItem(Row, List().SubItemIndexOfTag(Tag)); }
    void SelectOnly(const QStringList& Which) const {
        List().ClearSelection();
        for (const QString& Caption : Which) {
            const int i = Item(Caption);
            ASSERT_GE(i, 0) << Caption.toStdString();
            List().SetSelected(i, true);
        }
    }
    // The tree's nodes as indented texts, depth first.
    QStringList TreeTexts() const {
        QStringList Result;
        std::function<void(QTreeWidgetItem*, int)> Walk = [&](QTreeWidgetItem* Node, int Depth) {
            Result << QString(Depth * 2, u' ') + Node->text(0);
            for (int i = 0; i < Node->childCount(); ++i) Walk(Node->child(i), Depth + 1);
        };
        for (int i = 0; i < Tree().topLevelItemCount(); ++i) Walk(Tree().topLevelItem(i), 0);
        return Result;
    }

    QTemporaryDir Dir;
    QString Root;
    TScriptedInteraction* Script = nullptr;
    std::unique_ptr<TForm1> Form;
};
