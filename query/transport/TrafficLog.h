// The optional traffic log: every byte of the connection in the order the client handles it,
// with the login password masked. Written in spans; flushed before every blocking wait, so a
// hang or a crash never hides a handled byte. A log that fails says so once and then stays
// silent: the connection does not depend on it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "query/core/Failure.h"

namespace kestrin {

class TrafficLog {
  public:
    // Opens the file for appending, or creates it readable by its owner alone: a log never
    // destroys what it did not write, and replies can hold secrets. Throws the failure
    // LogNotAFile or LogCreateFailed.
    explicit TrafficLog(const std::string& path);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // A command line as it goes out, the password masked (see MaskPassword); lineEnd is logged
    // as it is.
    void WriteCommand(std::string_view command, std::string_view lineEnd);
    void WriteReceived(std::string_view bytes);
    // An HTTP request's head as it goes out, the API key masked (see MaskApiKey), and bytes
    // sent as they are (its body).
    void WriteRequestHead(std::string_view head);
    void WriteSent(std::string_view bytes);
    void Flush() noexcept;

    // The failure of the first write that failed (LogWriteFailed), once; nothing when none
    // has (or it was taken already). After a failure nothing more is written.
    std::optional<Failure> TakeFailure();

    // The command as the log shows it: every client_login_password value becomes "***", and
    // in a login line every word after the login name too (the password given by position,
    // "login NAME PASSWORD"), whatever blanks or tabs stand between the words.
    static std::string MaskPassword(std::string_view command);
    // The head as the log shows it: the value of every "x-api-key" header line (the name in
    // any case) becomes "***", and so does every "api-key=" parameter in the request line.
    static std::string MaskApiKey(std::string_view head);

  private:
    void Write(std::string_view bytes);
    void Fail() noexcept;

    std::FILE* FFile;
    bool FFailed = false;
    int FFailure = 0;  // the errno of the first write that failed, until taken
};

}  // namespace kestrin
