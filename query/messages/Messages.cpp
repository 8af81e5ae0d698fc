#include "query/messages/Messages.h"

namespace kestrin::messages {

std::string_view Text(TLanguage language, Message key) {
    const Catalogue& texts = language == TLanguage::English ? English : German;
    return texts[static_cast<size_t>(key)];
}

// Whatever fills a placeholder may come from a peer or a library (libssh's and libcurl's texts
// quote what the server sent), so no inserted text reaches a message with its controls; the
// message's own line breaks stay. The filter gives printable text, so a message inserted into
// another one shows the same.
std::string Format(TLanguage language, Message key, const std::vector<std::string>& args) {
    std::vector<std::string> shown;
    shown.reserve(args.size());
    for (const std::string& arg : args) shown.push_back(VisibleText(arg));
    return Format(Text(language, key), shown);
}

}  // namespace kestrin::messages
