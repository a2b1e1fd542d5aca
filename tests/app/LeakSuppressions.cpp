// Under LeakSanitizer: fontconfig keeps caches for the life of the process (freed only by
// FcFini, which Qt does not call); they are not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
