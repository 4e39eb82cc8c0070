// Compiles ribbon markup (the framework's XML schema) into the document that WriteBml lays out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bml.h"
#include "markup.h"

namespace qkrib {

// Builds the command table, the command names and the element tree of a markup. Throws MarkupError with
// "source:line: ..." for markup it does not accept: unknown elements or attributes, unknown or duplicate commands,
// invalid numbers, and the few parts of the schema it does not compile (named in the message).
Document Compile(const Element &application, const std::string &source);

// ReadMarkupFile, Compile and WriteBml in one step.
std::vector<uint8_t> CompileFile(const std::string &path);

}  // namespace qkrib
