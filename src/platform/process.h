// The program's dealings with its process: its own executable, the terminal
// and its end.
#ifndef QUILLON_PLATFORM_PROCESS_H_
#define QUILLON_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Full path of the running executable, symbolic links resolved; empty when
// it cannot be found.
std::string OwnExecutablePath();

// The character between the folders of a path: "/" on POSIX, "\" on
// Windows.
char FolderSeparator();

// True when `c` ends the folder part of a path: the folder separator, and on
// Windows also ":" (after a drive letter).
bool IsPathSeparator(char c);

// The program's arguments after its own name, as bytes. On Windows they are
// taken from the wide-character command line as UTF-8, so that a folder name
// outside the system code page survives.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

enum class Stream { kOutput, kError };

// Writes `text` to standard output or standard error in full; false when it
// could not be written (closed stream, broken pipe), with the system's words
// for why in `*error` when it is given.
bool WriteToTerminal(Stream stream, std::string_view text,
                     std::string* error = nullptr);

// Shows a message box on the terminal: the caption on one line, then the
// text, with a lone carriage return shown as a line break, and a final line
// break. False when it could not be written. On Windows, a program started
// without a console of its own shows a real message box instead (see
// message_way.h): plain for standard output, with a stop icon for standard
// error; it returns when the user closes it.
bool ShowMessageBox(Stream stream, std::string_view caption,
                    std::string_view text, std::string* error = nullptr);

// Where the code address `address` lies in the program: its offset from the
// start of the program's image, which is the same from run to run although
// the system loads the program at another address each time.
std::uintptr_t CodeOffset(std::uintptr_t address);

// Makes a write to a closed pipe, or past the file size limit, fail with an
// error instead of ending the process, so that the failure can be reported.
void IgnoreSignalsOfFailedWrites();

// Makes the program's threads allocate from one heap, so that memory one
// thread frees (the crawl's tables) serves what another builds later (the
// link report); and gives every large block (a report's arrays, a sort's
// buffer) pages of its own, returned whole when it is freed. Call before
// any second thread starts.
void ShareOneHeap();

// Hands the heap's free memory back to the system when there is much of
// it, so that a step that frees much and then builds something smaller
// lowers the peak that the system sees.
void GiveBackFreeMemory();

[[noreturn]] void EndProcess(int exit_code);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_PROCESS_H_
