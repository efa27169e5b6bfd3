#pragma once
// ToolOptions: the command line of an admin tool. Options are "--name" with or without a value
// (the next word), given once or repeated; other words are operands, including those that
// start with "-" and a digit (a negative id). "--help" and "-h" print
// the usage. A mistake is a usage error: "TOOL: what is wrong" and a pointer to --help on
// standard error, exit status 2.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ToolOptions {
public:
    // Handles a value or an operand; returns what is wrong with it, or nothing.
    using Handler = std::function<std::string(const std::string&)>;

    ToolOptions(std::string tool, std::string usage) : tool_(std::move(tool)), usage_(std::move(usage)) {}

    // An option without a value.
    void flag(const std::string& name, bool& into);
    // An option with a value, at most once; `missing` is said when the value is not there.
    void value(const std::string& name, std::string& into, const std::string& missing);
    // An option with a value, as often as wanted; an empty value counts as missing.
    void values(const std::string& name, Handler each, const std::string& missing);
    // What to do with each operand.
    void operands(Handler each) { operand_ = std::move(each); }

    // Reads the command line. Nothing when the tool goes on; otherwise its exit status: 0 after
    // the usage was printed, 2 after a usage error.
    std::optional<int> parse(int argc, char** argv);
    // Whether option `name` was on the command line.
    bool given(const std::string& name) const { return given_.contains(name); }
    // Whether any option but `name` was on the command line.
    bool given_other_than(const std::string& name) const { return given_.size() > (given(name) ? 1u : 0u); }
    // Reports a usage error found after parsing; returns 2.
    int usage_error(const std::string& message) const;

private:
    struct Option {
        std::string name;
        bool takesValue = false;
        bool repeatable = false;
        std::string missing;
        Handler handle;
    };

    std::string tool_;
    std::string usage_;
    std::vector<Option> options_;
    Handler operand_;
    std::set<std::string> given_;
};
