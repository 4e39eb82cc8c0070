// The dialog job: opens the properties dialog of one OLE container object for a person and reports what was chosen.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Loads the extension module as the engine does, binds one new object to the engine stand-in (with the
// language library mapped as a data file), gives it a start (a saved stream or a file), runs its
// properties dialog through FirstCreation or Edit and, after OK, prints the content the object then
// holds and saves or draws it as asked. args are the job's own options (see DialogJobUsage; --help
// prints them and returns 0); module
// and langres are the defaults that --module and --langres override (langres may be empty).
// Exit codes: 0 confirmed with OK, 1 a step failed, 2 a wrong command line, 3 the dialog was cancelled
// or closed.
int RunDialogJob(const std::wstring &module, const std::wstring &langres, const std::vector<std::wstring> &args);

// The job's options, for --help.
void DialogJobUsage(FILE *out);
