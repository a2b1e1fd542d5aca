// The main window's password dialog: asked when an operation needs a password, remembered
// for the open archive only (the engine forgets it when the archive closes).
#include "NameCodec.h"
#include "Unit1.h"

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
        const std::optional<QString> Answer = Interaction().AskPassword(this, Text);
        if (!Answer) return false;
        Torva1.SetPassword(PasswordBytes(*Answer));
    }
}

bool TForm1::EnsureArchivePassword() {
    TTorvaEntries& Entries = Torva1.Entries();
    for (int i = 0; i < Entries.Count(); ++i)
        if (Entries.Items(i).Encrypted()) return EnsurePassword(Entries.Items(i));
    return true;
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
