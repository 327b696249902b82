#pragma once

#include <functional>
#include <memory>

namespace Scrivlet {

class InkApplication;

using ProgramMain = std::function<int(int argc, char** argv)>;
using ApplicationFactory = std::function<std::unique_ptr<InkApplication>(int& argc, char** argv)>;

// The Windows entry's work: splits `commandLine` into arguments, converts
// each to UTF-8 and calls `entry` with them, argv ending in a null pointer.
// An argument that is not valid UTF-16 (an unpaired surrogate) keeps its
// place as an empty string. Returns what `entry` returns.
int EnterWithCommandLine(const char16_t* commandLine, const ProgramMain& entry);

// Creates the application, runs it and destroys it; returns the run's exit
// code. A failure on the way is written to the log as "application.fatal",
// shown to the user (or, where nothing can be shown, written to standard
// error as "Scrivlet: " and the message) and ends in exit code 1. The
// arguments must outlive the call.
int RunProgram(int argc, char** argv, const ApplicationFactory& createApplication);
int RunProgram(int argc, char** argv);

// Every visual of the program clips to its bounds unless told otherwise.
// Runs once, however often called; it must come before any visual first
// reads the property, so the program calls it while it loads.
void RegisterProgramVisualDefaults();

} // namespace Scrivlet
