// The main window's password dialog: asked when an operation needs a password, remembered
// for the open archive only (the engine forgets it when the archive closes).
#include "NameCodec.h"
#include "Unit1.h"

#include <memory>

namespace {

std::string PasswordBytes(const QString& Password) { return Password.toUtf8().toStdString(); }

}  // namespace

bool TForm1::EnsurePassword(TTorvaEntriesEntry& Entry) {
    const QString Name = ShownEntryText(Entry);
    for (;;) {
        const bool Remembered = Torva1.Password().has_value();
        if (PasswordOpens(Entry)) return true;
        const QString Text =
            Remembered ? tr("wrong password for %1\nPassword:").arg(Name) : tr("%1 is encrypted.\nPassword:").arg(Name);
        // Also asked from the work's thread (an entry of an extraction that needs another
        // password): the question is the window's, the work waits for it.
        std::optional<QString> Answer;
        Ask([&](QWidget* Over) { Answer = Interaction().AskPassword(Over, Text); });
        if (!Answer) return false;
        Torva1.SetPassword(PasswordBytes(*Answer));
    }
}

// Tests just the first encrypted entry, so true does not prove that later entries open with the
// same password.
bool TForm1::EnsureArchivePassword() {
    TTorvaEntries& Entries = Torva1.Entries();
    for (int i = 0; i < Entries.Count(); ++i)
        if (Entries.Items(i).Encrypted()) return EnsurePassword(Entries.Items(i));
    return true;
}

std::function<void(TTorvaEntriesEntry&)> TForm1::PasswordForEach() {
    // Once a question was cancelled, the entries the remembered password does not open are
    // refused without asking again.
    auto Refused = std::make_shared<bool>(false);
    return [this, Refused](TTorvaEntriesEntry& Entry) {
        if (*Refused || !Entry.Encrypted()) return;
        if (!EnsurePassword(Entry)) *Refused = true;
    };
}

bool TForm1::AddProtected(const std::function<void()>& Add) {
    if (!ProtectwithaPassword1->isChecked()) {
        Add();
        return true;
    }
    if (!Torva1.Password()) {
        const std::optional<QString> Answer = Interaction().AskPassword(this, tr("Password for the added files:"));
        if (!Answer) return false;
        Torva1.SetPassword(PasswordBytes(*Answer));
    }
    struct TPlain {
        TTorva& Zip;
        ~TPlain() { Zip.SetEncryptAdded(false); }
    } Plain{Torva1};
    Torva1.SetEncryptAdded(true);
    Add();
    return true;
}
