// The one QApplication of a GUI benchmark program, on the offscreen platform.
#pragma once

#include <QApplication>

inline QApplication& BenchApp() {
    static int Argc = 1;
    static char Name[] = "torva_bench";
    static char* Argv[] = {Name, nullptr};
    static QApplication* Instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(Argc, Argv);
    }();
    return *Instance;
}
