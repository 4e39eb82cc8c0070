// Module-wide state of the extension: the deferred start-up (the reference count lives in qkrefs.h, below the
// report object).
#pragma once

#include <windows.h>

#include "qkrefs.h"

// Runs the start-up steps that cannot run inside the entry point under the loader lock
// (OLE initialisation, window creation) the first time the module is entered; idempotent.
void QkEnsureStarted();
