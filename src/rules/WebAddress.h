#pragma once
// Addresses the launcher hands to a web browser or loads into its news view: http or https
// with a host, nothing else. Anything an admin stamps goes through this rule, and the launcher
// checks again before it opens an address, so a damaged or hand-edited bundle cannot make it
// open a local file or a program.

#include <string>
#include <string_view>

// Why `address` is no web address, or an empty text. `what` names it in the message ("the
// address", "the website link").
std::string web_address_problem(std::string_view what, std::string_view address);

// Whether `address` starts with http:// or https:// (letter case ignored).
bool has_web_scheme(std::string_view address);
