#include "query/core/ReadOnlyCommands.h"

#include <algorithm>
#include <array>

namespace kestrin {

namespace {

// Sorted, for the search.
constexpr std::array<std::string_view, 52> Listed{
    "apikeylist",
    "banlist",
    "bindinglist",
    "channelclientpermlist",
    "channelfind",
    "channelgroupclientlist",
    "channelgrouplist",
    "channelgrouppermlist",
    "channelinfo",
    "channellist",
    "channelpermlist",
    "clientdbfind",
    "clientdbinfo",
    "clientdblist",
    "clientfind",
    "clientgetdbidfromuid",
    "clientgetids",
    "clientgetnamefromdbid",
    "clientgetnamefromuid",
    "clientgetuidfromclid",
    "clientinfo",
    "clientlist",
    "clientpermlist",
    "complainlist",
    "custominfo",
    "customsearch",
    "ftgetfileinfo",
    "ftgetfilelist",
    "ftlist",
    "help",
    "hostinfo",
    "instanceinfo",
    "logview",
    "messagelist",
    "permfind",
    "permget",
    "permidgetbyname",
    "permissionlist",
    "permoverview",
    "privilegekeylist",
    "queryloginlist",
    "servergroupclientlist",
    "servergrouplist",
    "servergrouppermlist",
    "servergroupsbyclientid",
    "serveridgetbyport",
    "serverinfo",
    "serverlist",
    "serverrequestconnectioninfo",
    "servertemppasswordlist",
    "version",
    "whoami",
};

}  // namespace

std::span<const std::string_view> ReadOnlyCommands() noexcept {
    return Listed;
}

bool ChangesNothing(std::string_view word) noexcept {
    return std::binary_search(Listed.begin(), Listed.end(), word);
}

}  // namespace kestrin
