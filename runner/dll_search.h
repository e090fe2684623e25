#ifndef RUNNER_DLL_SEARCH_H_
#define RUNNER_DLL_SEARCH_H_

// Narrows where this process looks for the DLLs it loads after start-up (LoadLibrary by the
// host, by the system on its behalf: COM servers, the shell, input methods) to the program's
// folder and System32: never the working directory, which may be a download folder, and never
// PATH. Call it first thing in the entry point, before anything may load a library. The DLLs
// the program imports at load time are resolved before the entry point runs; the build keeps
// them to the bundle's own libraries and Windows' known DLLs (runner/tests/check_pe_files.sh).
// False when the system refused (the process then keeps the default search order).
bool RestrictDllSearchToProgramAndSystemFolders();

#endif  // RUNNER_DLL_SEARCH_H_
