#pragma once
// A manifest entry's timestamp: the moment its content was published, in seconds since the Unix
// epoch (1970-01-01 00:00 UTC) as a double. The launcher saves the newest it has fetched and
// trusts every file not newer, so a value no publish can make (infinite, NaN, before the epoch,
// or so late that nothing published afterwards could be newer) must be refused by the launcher
// and never written by the publisher.

// The start of the year 10000 (UTC): four-digit years are all a publication can have, which
// leaves any clock set wrong by centuries room to be corrected.
inline constexpr double kLatestPublicationTime = 253402300800.0;

// A finite value from 0 to kLatestPublicationTime.
bool is_publication_time(double seconds);
