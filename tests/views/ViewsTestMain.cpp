// One QApplication for the whole views suite (offscreen, set by CTest).
#include <gtest/gtest.h>

#include <QApplication>

namespace {

// Creates the application before the first test runs and deletes it after the last.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must precede the constructor, which reads it; a platform already set wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication keeps referring to argc and argv after SetUp returns.
        static int Argc = 1;
        static char Name[] = "torva_views_tests";
        static char* Argv[] = {Name, nullptr};
        App = new QApplication(Argc, Argv);
    }
    void TearDown() override { delete App; }

private:
    QApplication* App = nullptr;
};

// Runs before main; googletest owns and deletes the environment.
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
