#include "query/TrafficLog.h"

#include <cerrno>
#include <cstring>

#include "platform/File.h"
#include "query/KestrinTS3.h"
#include "query/Messages.h"

namespace kestrin {

TrafficLog::TrafficLog(const std::string& path) : FFile(platform::CreateExclusiveFile(path)) {
    if (!FFile) {
        throw TFileError(messages::Format(messages::LogCreateFailed, {path, std::strerror(errno)}));
    }
}

TrafficLog::~TrafficLog() {
    std::fclose(FFile);
}

std::string TrafficLog::MaskPassword(std::string_view command) {
    static constexpr std::string_view Key = " client_login_password=";
    std::string out;
    out.reserve(command.size());
    size_t from = 0;
    for (;;) {
        const size_t at = command.find(Key, from);
        if (at == std::string_view::npos) break;
        const size_t valueStart = at + Key.size();
        const size_t valueEnd = std::min(command.find(' ', valueStart), command.size());
        out.append(command.substr(from, valueStart - from));
        out.append("***");
        from = valueEnd;
    }
    out.append(command.substr(from));
    return out;
}

void TrafficLog::WriteCommand(std::string_view command, std::string_view lineEnd) {
    Write(MaskPassword(command));
    Write(lineEnd);
}

void TrafficLog::WriteReceived(std::string_view bytes) {
    Write(bytes);
}

void TrafficLog::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size()) {
        throw TFileError(messages::Format(messages::LogWriteFailed, {std::strerror(errno)}));
    }
}

void TrafficLog::Flush() {
    if (std::fflush(FFile) != 0) {
        throw TFileError(messages::Format(messages::LogWriteFailed, {std::strerror(errno)}));
    }
}

}  // namespace kestrin
