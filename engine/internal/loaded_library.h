// Shared libraries opened when they are first needed (dlopen), rather than by the loader
// at start-up: every library linked in costs every run its loading, also the runs that
// never use it.
#pragma once

#include <string>

namespace torva {

// Opens the library of this soname (the library stays loaded for the rest of the process).
// What names the library in messages ("encryption", "BZip2"): EZipError "The What library
// cannot be loaded: REASON" when it is missing or unusable.
void* OpenLibrary(const std::string& Soname, const std::string& What);

// The function Name of an opened library; EZipError "The What library lacks the function
// Name" when it has none.
void* LibraryFunction(void* Handle, const char* Name, const std::string& What);

}  // namespace torva

// For the X-macro lists of a library's functions: TORVA_FUNCTION_POINTER declares a member of
// each listed function's own type, and TORVA_FIND_FUNCTION fills it from the opened library,
// with the library's struct named Library, its handle Handle and its name What in scope.
#define TORVA_FUNCTION_POINTER(Function) decltype(&::Function) Function;
#define TORVA_FIND_FUNCTION(Function) \
    Library.Function = reinterpret_cast<decltype(Library.Function)>(::torva::LibraryFunction(Handle, #Function, What));
