#pragma once
// The system's error numbers for failures the tests bring about on purpose, so that one table
// of cases holds on every system.

namespace testsupport {

// Opening a folder as a file, to write or to read it.
int FolderAsFileError();
// Making a folder where a file is.
int FileInTheWayError();

}  // namespace testsupport
