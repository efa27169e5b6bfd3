#pragma once
// data.dat, the one file the launcher keeps for itself: the timestamp of the newest file of the
// last completed update, so that the next start can skip digests of unchanged files. It lies in
// the run target's folder below the launcher's folder and holds exactly 8 bytes: the timestamp
// as a little-endian IEEE-754 double.

#include <string>
#include <string_view>

// `launcherFolder` (ending with "/", or empty for the working folder), then the folder part of
// `runTarget` (up to its last "\", "/" or ":") with "/" for "\", then "data.dat".
std::string data_dat_path(std::string_view launcherFolder, std::string_view runTarget);

// The 8 bytes of `timestamp`.
std::string data_dat_bytes(double timestamp);
// The timestamp in up to 8 bytes read from the file over 0.0: a short file fills the low-order
// bytes only, which is what a partly written timestamp gave before; bytes after the 8th are
// not looked at.
double data_dat_timestamp(std::string_view bytes);

// Reads the file's first 8 bytes (or fewer). Raises platform::Exception ("Cannot open file
// "PATH". REASON", "Cannot read file ...") when it cannot.
double read_data_dat(const std::string& path);
// Creates or overwrites the file with the 8 bytes. Raises platform::Exception ("Cannot create
// file ...", "Cannot write file ...") when it cannot.
void write_data_dat(const std::string& path, double timestamp);
