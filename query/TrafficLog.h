// The optional traffic log: every byte of the connection in the order the client handles it,
// with the login password masked. Written in spans; flushed before every blocking wait and
// before an error propagates, so a hang or a crash never hides a handled byte.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrin {

class TrafficLog {
  public:
    // Creates the file or truncates it to empty. Raises TFileError.
    explicit TrafficLog(const std::string& path);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // A command line as it goes out: the value of every client_login_password parameter
    // becomes "***"; lineEnd is logged as it is.
    void WriteCommand(std::string_view command, std::string_view lineEnd);
    void WriteReceived(std::string_view bytes);
    void Flush();

    static std::string MaskPassword(std::string_view command);

  private:
    void Write(std::string_view bytes);
    std::FILE* FFile;
};

}  // namespace kestrin
