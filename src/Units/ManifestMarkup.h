#pragma once
// A look at files.xml's markup before the XML parser gets it. libxml2 compares each attribute of
// an element with all those before it, so one element with hundreds of thousands of attributes
// costs minutes; the parser gets no say before it has them all. This scanner counts the
// attributes of each start tag as the text arrives, so the reader can refuse such an element
// before any of it reaches the parser. It knows just enough of XML's markup (comments, CDATA,
// processing instructions, declarations, quoted values) not to count what is no attribute.

#include <cstddef>
#include <cstdint>

class ManifestMarkup {
public:
    // Attributes an element may have: an entry carries five, and manifests of later publishers
    // may add a few more that this launcher skips.
    static constexpr int kMaxAttributes = 64;

    enum class Units : std::uint8_t { utf8, utf16le, utf16be };
    explicit ManifestMarkup(Units units) : units_(units) {}

    // Scans the next bytes of the text. Returns how many may go to the parser: all of them, or
    // those before the attribute over the limit, after which `refused` is true.
    std::size_t scan(const char* data, std::size_t size);
    bool refused() const { return refused_; }
    // The line of the element refused (from 1).
    std::uint64_t line() const { return line_; }

private:
    enum class State : std::uint8_t {
        text,
        open,         // after "<"
        bang,         // after "<!"
        bangDash,     // after "<!-"
        comment,      // until "-->"
        cdata,        // until "]]>"
        instruction,  // until "?>"
        declaration,  // until ">" outside quotes
        endTag,       // until ">"
        startTag,     // counting "=" outside quotes until ">"
    };
    void step(char32_t c);

    Units units_;
    State state_ = State::text;
    char32_t quote_ = 0;  // the quote a value is in, 0 outside
    char32_t last_ = 0, beforeLast_ = 0;
    int attributes_ = 0;
    std::uint64_t line_ = 1;
    bool refused_ = false;
    int pendingByte_ = -1;  // the first byte of a UTF-16 unit split between pieces
};
