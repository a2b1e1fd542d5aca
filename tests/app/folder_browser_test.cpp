// The program's own folder browser: a folder typed that does not exist yet is created and
// chosen, where Qt's dialog would refuse it with "Directory not found".
#include "AppTestSupport.h"
#include "QtInteraction.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

class FolderBrowser : public AppTest {};

TEST_F(FolderBrowser, AFolderTypedThatDoesNotExistIsCreatedAndChosen) {
    const QString Typed = Path(QStringLiteral("new/deeper"));
    bool Typing = false;
    QTimer Answer;
    Answer.setInterval(10);
    QObject::connect(&Answer, &QTimer::timeout, [&] {
        auto* Box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* Edit = Box ? Box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!Edit || Typing) return;
        Typing = true;
        Edit->setText(Typed);
        QMetaObject::invokeMethod(Box, "accept");
        if (Box->isVisible()) Box->reject();  // refused: the test fails below, not hangs
    });
    Answer.start();
    TQtInteraction Desktop;
    const QString Chosen = Desktop.BrowseForFolder(nullptr, QStringLiteral("Select Folder to extract files"), Root);
    Answer.stop();
    ASSERT_TRUE(Typing);
    EXPECT_EQ(Chosen, Typed);
    EXPECT_TRUE(QFileInfo(Typed).isDir());
}

}  // namespace
