/*
 * Collects a command's name, parameter groups and flags, then makes its text in Line(). Words are
 * checked there and not when added, so a bad key or flag throws TCommandError only once the line
 * is made.
 */
#include <kestrin/KestrinTS3.h>

#include "query/Messages.h"
#include "query/TextCodec.h"

namespace kestrin {

namespace {

// Names, keys and flags travel unescaped: anything beyond these would change the line's
// meaning (a blank starts a parameter, "|" a group, a line break a command).
bool IsWord(std::string_view word) {
    if (word.empty()) return false;
    for (const char c : word) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

void CheckWord(std::string_view command, std::string_view word) {
    if (!IsWord(word))
        throw TCommandError(messages::Format(messages::NotAWord, {VisibleText(std::string(command)),
                                                                  VisibleText(std::string(word))}));
}

}  // namespace

TCommand::TCommand(std::string name) : FName(std::move(name)) {}

TCommand& TCommand::Param(std::string key, std::string value) {
    // Goes into the last group, so FGroups must never be empty.
    FGroups.back().emplace_back(std::move(key), std::move(value));
    return *this;
}

TCommand& TCommand::Param(std::string key, int64_t value) {
    return Param(std::move(key), std::to_string(value));
}

TCommand& TCommand::NextGroup() {
    // Repeated calls open no second empty group.
    if (!FGroups.back().empty()) FGroups.emplace_back();
    return *this;
}

TCommand& TCommand::Flag(std::string name) {
    // One leading '-' is dropped, since Line() writes its own: "-uid" and "uid" give the same
    // flag.
    if (name.starts_with('-')) name.erase(0, 1);
    FFlags.push_back(std::move(name));
    return *this;
}

std::string TCommand::Line() const {
    CheckWord(FName, FName);
    std::string line = FName;
    char separator = ' ';
    for (const auto& group : FGroups) {
        if (group.empty()) continue;
        for (const auto& [key, value] : group) {
            CheckWord(FName, key);
            line += separator;
            line += key;
            line += '=';
            // Values may hold any text because they are escaped; keys are not, hence their check.
            codec::AppendEscaped(line, value);
            separator = ' ';
        }
        // Set only after a group that wrote something: groups clid=1 and clid=2 give "
        // clid=1|clid=2".
        separator = '|';
    }
    for (const std::string& flag : FFlags) {
        CheckWord(FName, flag);
        line += " -";
        line += flag;
    }
    return line;
}

}  // namespace kestrin
