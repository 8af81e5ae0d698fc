/*
 * Builds a reproducible stream of notify lines by cycling through four kinds of event.
 * MakeEventStream starts with the ok line and calls AppendEvent once per index; what varies in a
 * line is derived from that index alone, with no random source and no state kept between calls.
 */
#include "bench/EventStream.h"

#include <array>
#include <string_view>

#include "bench/ServerListReply.h"

namespace kestrin::bench {

namespace {

// Nicknames and messages as they travel: already escaped, a few with multi-byte UTF-8.
constexpr std::array<std::string_view, 6> kNicknames{"Anna",  "Jörg\\sMüller",     "xX_Sniper_Xx",
                                                     "Ελένη", "Dev\\s\\p\\sBuild", "山田"};
constexpr std::array<std::string_view, 4> kMessages{
    "Hallo\\szusammen!", "Raid\\sum\\s20:00\\s\\/\\sTreffpunkt\\sLobby",
    "https:\\/\\/example.org\\/downloads\\/patch-1.2.zip", "gg\\swp"};

// i % 4 picks the kind of event and other remainders pick the ids and the nickname, so the values
// repeat at different intervals: i = 6 gives a chat line with clid 8, uid6 and "Anna", while i =
// 518 has clid 8 again but uid518.
void AppendEvent(std::string& out, std::size_t i) {
    const std::string clid = std::to_string(i % 512 + 2);
    const std::string_view nickname = kNicknames[i % kNicknames.size()];
    const std::string uid = "uid" + std::to_string(i % 997) + "AbCdEfGhIjKlMnOpQrStUv=";
    switch (i % 4) {
        case 0:
            out += "notifycliententerview cfid=0 ctid=1 reasonid=0 clid=" + clid +
                   " client_unique_identifier=" + uid + " client_nickname=";
            // += takes the string_view directly, with no temporary string for it.
            out += nickname;
            out +=
                " client_input_muted=0 client_output_muted=0 client_outputonly_muted=0 "
                "client_input_hardware=1 client_output_hardware=1 client_meta_data "
                "client_is_recording=0 client_database_id=" +
                clid +
                " client_channel_group_id=8 client_servergroups=8,12 client_away=0 "
                "client_away_message client_type=0 client_flag_avatar client_talk_power=0 "
                "client_description client_country=DE client_badges=overwolf=0";
            break;
        case 1:
            out +=
                "notifyclientleftview cfid=1 ctid=0 reasonid=8 reasonmsg=Bis\\sbald clid=" + clid;
            break;
        case 2:
            out += "notifytextmessage targetmode=3 msg=";
            out += kMessages[i % kMessages.size()];
            out += " invokerid=" + clid + " invokername=";
            out += nickname;
            out += " invokeruid=" + uid;
            break;
        default:
            out +=
                "notifyclientmoved ctid=" + std::to_string(i % 7 + 1) + " reasonid=0 clid=" + clid;
            break;
    }
    out += "\n\r";
}

}  // namespace

std::string MakeEventStream(std::size_t events) {
    std::string stream(kOkLine);
    // An estimate of 200 bytes per event, to save regrowth; the string still grows if the lines
    // need more.
    stream.reserve(events * 200);
    for (std::size_t i = 0; i < events; ++i) AppendEvent(stream, i);
    return stream;
}

}  // namespace kestrin::bench
