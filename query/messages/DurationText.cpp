#include "query/messages/DurationText.h"

#include "query/messages/Messages.h"

namespace kestrin {

using messages::Message;

std::string DurationText(TLanguage language, std::chrono::milliseconds duration) {
    const int64_t ms = duration.count();
    if (ms == 1) return std::string(messages::Text(language, Message::OneMillisecond));
    if (ms < 1000) return messages::Format(language, Message::Milliseconds, {std::to_string(ms)});
    if (ms == 1000) return std::string(messages::Text(language, Message::OneSecond));
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);  // three digits
        while (fraction.back() == '0') fraction.pop_back();
        seconds += messages::Text(language, Message::DecimalSeparator);
        seconds += fraction;
    }
    return messages::Format(language, Message::Seconds, {seconds});
}

}  // namespace kestrin
