#pragma once
// The user's order of texts with letter case ignored, as byte strings that compare with `<`.

#include <string>
#include <string_view>

namespace platform {

// A key of the UTF-8 text in the user's collation (LC_COLLATE) with letter case ignored: two
// texts that differ only in letter case get the same key; texts that collate alike but differ
// otherwise get different keys.
std::string CaseInsensitiveCollationKey(std::string_view text);
// The same key, added to the end of `out`: many keys made back to back need no text of their own.
void AppendCaseInsensitiveCollationKey(std::string& out, std::string_view text);

}  // namespace platform
