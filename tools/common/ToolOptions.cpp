/*
 * Parses an admin tool's command line against options that must be registered with flag, value and
 * values before parse runs. parse reads the words once, feeds each value or operand to its handler
 * and records every option seen in given_ for later checks. A handler's problem or a malformed
 * word ends parsing through usage_error, with status 2.
 */
#include "ToolOptions.h"

#include <cctype>
#include <iostream>

void ToolOptions::flag(const std::string& name, bool& into)
{
    // The lambda keeps a reference to `into`, so the caller's bool must outlive parse; a flag
    // given twice just sets it again.
    options_.push_back({.name = name, .handle = [&into](const std::string&) {
                            into = true;
                            return std::string();
                        }});
}

void ToolOptions::value(const std::string& name, std::string& into, const std::string& missing)
{
    options_.push_back({.name = name, .takesValue = true, .missing = missing, .handle = [&into](const std::string& v) {
                            into = v;
                            return std::string();
                        }});
}

void ToolOptions::values(const std::string& name, Handler each, const std::string& missing)
{
    options_.push_back(
        {.name = name, .takesValue = true, .repeatable = true, .missing = missing, .handle = std::move(each)});
}

std::optional<int> ToolOptions::parse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage_;
            return 0;
        }
        const Option* option = nullptr;
        // There is no break, so if a name was registered twice, the later registration wins.
        for (const Option& o : options_)
            if (o.name == arg)
                option = &o;
        if (!option) {
            // "-1=FILE" is a word (a negative id), not an option.
            if (arg.starts_with("-") && arg.size() > 1 && !std::isdigit(static_cast<unsigned char>(arg[1])))
                return usage_error("unknown option " + arg);
            // Without an operands handler every operand is an error; "-" on its own reaches here
            // as an operand.
            if (std::string problem = operand_ ? operand_(arg) : "unexpected " + arg; !problem.empty())
                return usage_error(problem);
            continue;
        }
        std::string v;
        if (option->takesValue) {
            // A repeated option's value must not be empty: it names something.
            if (i + 1 >= argc || (option->repeatable && argv[i + 1][0] == '\0'))
                return usage_error(option->missing);
            v = argv[++i];
        }
        // Only single-value options are refused a second time; flags and repeatable options may
        // recur.
        if (!option->repeatable && option->takesValue && given(arg))
            return usage_error(arg + " given twice");
        given_.insert(arg);
        if (std::string problem = option->handle(v); !problem.empty())
            return usage_error(problem);
    }
    return std::nullopt;
}

int ToolOptions::usage_error(const std::string& message) const
{
    std::cerr << tool_ << ": " << message << "\n(" << tool_ << " --help shows the usage)\n";
    return 2;
}
