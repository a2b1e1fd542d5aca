// TExtractReport (main window, the extracting commands: open, view, save, extract, drag out):
// what a command left out, told in one message when it ends.
#pragma once

#include "ExtractionFolder.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QWidget;
class TInteraction;

class TExtractReport {
    Q_DECLARE_TR_FUNCTIONS(TExtractReport)

public:
    // Counts Result under Name (the entry's name as shown): a success as extracted, anything
    // else as left out.
    void Add(const ops::TExtractResult& Result, const QString& Name);
    // An entry refused before anything was written (its name leads outside the folder).
    void AddOutside() { ++FOutside; }
    // An entry whose extraction raised Reason (nothing of it is left on disk).
    void AddFailed(const QString& Name, const QString& Reason) { FFailed.append(Name + QStringLiteral(": ") + Reason); }
    bool Empty() const { return FOutside == 0 && FDamaged.isEmpty() && FFailed.isEmpty(); }

    int Outside() const { return FOutside; }
    // The files and folders written.
    int Extracted() const { return FExtracted; }
    // The entries left out for their data or an error, named, with the reason; "" for none.
    QString FailureText() const;

    // One warning for everything left out; nothing when nothing was.
    void Tell(TInteraction& Interaction, QWidget* Parent) const;

private:
    int FOutside = 0;
    int FExtracted = 0;
    QStringList FDamaged;
    QStringList FFailed;
};
