#pragma once
// Opening a web address the way the desktop opens it: its default handler for the address's
// scheme, which is the player's browser.

#include <string>

// Hands `address` to the desktop's default handler when it is an http or https address;
// anything else (a local file, a program) is never handed on. Whether the handler could be
// started is not reported: a link that does not open is no reason to bother the player.
void open_web_address(const std::string& address);
