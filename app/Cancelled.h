// The error by which a long operation that the user cancelled ends: raised from the
// engine's progress report, it leaves the archive as any failure there would, and the
// command ends without an error box.
#pragma once

#include "Torva.h"

class ECancelled : public Exception {
public:
    ECancelled() : Exception("Cancelled") {}
};
