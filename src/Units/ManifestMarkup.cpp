/*
 * Feeds the manifest text through a character-level state machine. `scan` turns bytes into
 * characters: UTF-8 bytes one at a time, and UTF-16 units from byte pairs, keeping a split pair's
 * first byte in `pendingByte_` across calls. `step` tracks which markup construct the text is in
 * and uses the last two characters to spot endings such as "-->". It counts '=' outside quotes in
 * start tags.
 */
#include "Units/ManifestMarkup.h"

std::size_t ManifestMarkup::scan(const char* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size && !refused_; ++i) {
        if (units_ == Units::utf8) {
            // Bytes of characters beyond ASCII are never markup.
            step(bytes[i]);
            // Only the bytes before the one that went over the limit are passed on.
            if (refused_)
                return i;
            continue;
        }
        if (pendingByte_ < 0) {
            pendingByte_ = bytes[i];
            continue;
        }
        const unsigned first = static_cast<unsigned>(pendingByte_), second = bytes[i];
        pendingByte_ = -1;
        // For example, utf16le bytes 0x3C 0x00 give 0x00 << 8 | 0x3C, which is '<'.
        step(units_ == Units::utf16le ? (second << 8 | first) : (first << 8 | second));
        if (refused_)
            return i - 1;
    }
    // Once refused, any later call passes no bytes at all.
    return refused_ ? 0 : size;
}

void ManifestMarkup::step(char32_t c)
{
    if (c == '\n')
        ++line_;
    // The old values are kept because the end checks compare `c` with the two characters before
    // it.
    const char32_t beforeLast = beforeLast_, last = last_;
    beforeLast_ = last_;
    last_ = c;
    switch (state_) {
    case State::text:
        if (c == '<')
            state_ = State::open;
        return;
    case State::open:
        if (c == '!')
            state_ = State::bang;
        else if (c == '?')
            state_ = State::instruction;
        else if (c == '/')
            state_ = State::endTag;
        else {
            state_ = State::startTag;
            attributes_ = 0;
            quote_ = 0;
        }
        return;
    case State::bang:
        // `quote_` is reset here because a declaration also skips a '>' inside quotes.
        state_ = c == '-' ? State::bangDash : c == '[' ? State::cdata : State::declaration;
        quote_ = 0;
        return;
    case State::bangDash:
        state_ = c == '-' ? State::comment : State::declaration;
        // "<!--" must not end at once on "-->" made of its own dashes.
        last_ = beforeLast_ = 0;
        return;
    case State::comment:
        if (c == '>' && last == '-' && beforeLast == '-')
            state_ = State::text;
        return;
    case State::cdata:
        if (c == '>' && last == ']' && beforeLast == ']')
            state_ = State::text;
        return;
    case State::instruction:
        if (c == '>' && last == '?')
            state_ = State::text;
        return;
    case State::endTag:
        if (c == '>')
            state_ = State::text;
        return;
    case State::declaration:
    case State::startTag:
        if (quote_ != 0) {
            if (c == quote_)
                quote_ = 0;
        } else if (c == '"' || c == '\'') {
            quote_ = c;
        } else if (c == '>') {
            state_ = State::text;
        } else if (c == '=' && state_ == State::startTag && ++attributes_ > kMaxAttributes) {
            refused_ = true;
        }
        return;
    }
}
