/*
 * Collects a command's name, parameters and flags, then joins them into one line. The builder
 * methods check nothing, so a bad key or flag fails only when CommandLine::Of makes the line, not
 * at the call that added it. Of throws a FailureCarrier, which Line turns into an exception in the
 * caller's language.
 */
#include <kestrin/KestrinTS3.h>

#include "query/core/TextCodec.h"
#include "query/session/CommandWord.h"
#include "query/session/Failures.h"
#include "text/Ascii.h"

namespace kestrin {

namespace {

// Names, keys and flags travel unescaped: anything beyond these would change the line's
// meaning (a blank starts a parameter, "|" a group, a line break a command).
bool IsWord(std::string_view word) {
    if (word.empty()) return false;
    for (const char c : word) {
        if (!IsAsciiLetterOrDigit(c) && c != '_') return false;
    }
    return true;
}

}  // namespace

void CheckCommandWord(std::string_view command, std::string_view word) {
    if (IsWord(word)) return;
    Failure failure = FailureOf(Failure::Kind::NotAWord);
    failure.Word = command;
    failure.Part = word;
    throw FailureCarrier{std::move(failure)};
}

TCommand::TCommand(std::string name) : FName(std::move(name)) {
    FParts.reserve(4);  // room for the usual few parameters at once
}

TCommand& TCommand::Param(std::string key, std::string value) {
    FParts.push_back({std::move(key), std::move(value), FGroupEnded});
    FGroupEnded = false;
    return *this;
}

TCommand& TCommand::Param(std::string key, int64_t value) {
    return Param(std::move(key), std::to_string(value));
}

TCommand& TCommand::NextGroup() {
    // Before the first parameter this stays false, and repeated calls count once, so a line never
    // holds an empty group.
    FGroupEnded = !FParts.empty();
    return *this;
}

TCommand& TCommand::Flag(std::string name) {
    // Only one dash goes: "-uid" is kept as "uid", while "--uid" leaves "-uid", which Of refuses.
    if (name.starts_with('-')) name.erase(0, 1);
    FFlags.push_back(std::move(name));
    return *this;
}

std::string TCommand::Line(TLanguage language) const {
    try {
        return CommandLine::Of(*this);
    } catch (const FailureCarrier& carried) {
        RaiseFailure(carried.Value, language);
    }
}

std::string CommandLine::Of(const TCommand& command) {
    using Part = TCommand::Part;
    const std::string& name = command.FName;
    CheckCommandWord(name, name);
    size_t size = name.size();
    // The 2 covers the separator and "=" here, the blank and dash of a flag below.
    for (const Part& part : command.FParts) size += part.Key.size() + part.Value.size() + 2;
    for (const std::string& flag : command.FFlags) size += flag.size() + 2;
    std::string line;
    line.reserve(size + size / 4);  // room for the escapes of the values
    line = name;
    for (const Part& part : command.FParts) {
        CheckCommandWord(name, part.Key);
        line += part.StartsGroup ? '|' : ' ';
        line += part.Key;
        line += '=';
        codec::AppendEscaped(line, part.Value);
    }
    // Flags follow every parameter, whatever the call order: a=1, NextGroup, b=2 and flag x on
    // "cmd" give "cmd a=1|b=2 -x".
    for (const std::string& flag : command.FFlags) {
        CheckCommandWord(name, flag);
        line += " -";
        line += flag;
    }
    return line;
}

}  // namespace kestrin
