#include "tool/RunRecord.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>
#include "text/Utf8.h"

namespace kestrin::tool {

namespace {

using Json = nlohmann::ordered_json;

// A peer's bytes may be anything; a JSON string and a metrics label must be UTF-8.
std::string Utf8(std::string text) {
    RepairUtf8(text);
    return text;
}

std::string_view ActionName(TServerAction action) {
    switch (action) {
        case TServerAction::Stopped:
            return "stopped";
        case TServerAction::WouldStop:
            return "would-stop";
        case TServerAction::Kept:
            return "kept";
        case TServerAction::Refused:
            return "refused";
        case TServerAction::InDoubt:
            return "in-doubt";
        case TServerAction::NotReached:
            break;
    }
    return "not-reached";
}

std::string_view ReasonName(TKeptReason reason) {
    switch (reason) {
        case TKeptReason::Excluded:
            return "excluded";
        case TKeptReason::Offline:
            return "offline";
        case TKeptReason::NotOnline:
            return "not-online";
        case TKeptReason::UnderTheLimit:
            return "under-the-limit";
        case TKeptReason::NoLongerDue:
            break;
    }
    return "no-longer-due";
}

template <class Value>
Json OrNull(const std::optional<Value>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json ServerJson(const TServerRecord& server) {
    return {{"id", server.Id},
            {"port", server.Port},
            {"name", Utf8(server.Name)},
            {"status", Utf8(server.Status)},
            {"uptime", server.Uptime >= 0 ? Json(server.Uptime) : Json(nullptr)},
            {"limit", server.Limit},
            {"action", ActionName(server.Action)},
            {"reason", server.Reason ? Json(ReasonName(*server.Reason)) : Json(nullptr)}};
}

Json InstanceJson(const TRunRecord& run) {
    Json servers = Json::array();
    for (const TServerRecord& server : run.Servers) servers.push_back(ServerJson(server));
    Json error = nullptr;
    if (run.Error) {
        error = {{"class", Utf8(run.Error->Class)},
                 {"message", Utf8(run.Error->Message)},
                 {"step", run.Error->Step}};
    }
    return {{"name", Utf8(run.Name)},
            {"host", run.Host ? Json(Utf8(*run.Host)) : Json(nullptr)},
            {"port", OrNull(run.Port)},
            {"protocol", OrNull(run.Protocol)},
            {"dry_run", run.DryRun},
            {"started", Rfc3339(run.Started)},
            {"finished", Rfc3339(run.Finished)},
            {"servers", std::move(servers)},
            {"error", std::move(error)},
            {"exit", run.Exit}};
}

std::size_t CountOf(const TRunRecord& run, std::initializer_list<TServerAction> actions) {
    return static_cast<std::size_t>(
        std::count_if(run.Servers.begin(), run.Servers.end(), [&](const TServerRecord& server) {
            return std::find(actions.begin(), actions.end(), server.Action) != actions.end();
        }));
}

// Seconds to the millisecond, written without the locale's decimal mark.
std::string Seconds(std::chrono::milliseconds duration) {
    const long long ms = std::max<long long>(duration.count(), 0);
    std::string fraction = std::to_string(ms % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(ms / 1000) + "." + fraction;
}

// A label value as the text format takes it: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : Utf8(text)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace

TServerRecord* TRunRecord::ServerWithId(int64_t id) {
    const auto found = std::find_if(Servers.begin(), Servers.end(),
                                    [&](const TServerRecord& server) { return server.Id == id; });
    return found == Servers.end() ? nullptr : &*found;
}

std::string InstanceName(const std::string& utf8SettingsPath) {
    const std::filesystem::path path(
        std::u8string(utf8SettingsPath.begin(), utf8SettingsPath.end()));
    const std::u8string stem = path.stem().u8string();
    return std::string(stem.begin(), stem.end());
}

std::string Rfc3339(TRunRecord::Clock::time_point when) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date(days);
    const hh_mm_ss time(seconds - days);
    const auto two = [](long long value) {
        return (value < 10 ? "0" : "") + std::to_string(value);
    };
    return std::to_string(static_cast<int>(date.year())) + "-" +
           two(static_cast<unsigned>(date.month())) + "-" + two(static_cast<unsigned>(date.day())) +
           "T" + two(time.hours().count()) + ":" + two(time.minutes().count()) + ":" +
           two(time.seconds().count()) + "Z";
}

std::string OutcomeDocument(const TRunRecord& run) {
    const Json document = {
        {"schema", 1}, {"instances", Json::array({InstanceJson(run)})}, {"exit", run.Exit}};
    // Every string was repaired above; the handler only keeps a slip from ending the run.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string MetricsText(const TRunRecord& run) {
    using namespace std::chrono;
    const std::string label = "{instance=\"" + LabelValue(run.Name) + "\"} ";
    std::string text;
    const auto metric = [&](std::string_view name, std::string_view help,
                            const std::string& value) {
        const std::string full = "dornick_" + std::string(name);
        text += "# HELP " + full + " " + std::string(help) + "\n";
        text += "# TYPE " + full + " gauge\n";
        text += full + label + value + "\n";
    };
    metric("last_run_timestamp_seconds", "When the last run ended, in seconds since the epoch.",
           Seconds(duration_cast<milliseconds>(run.Finished.time_since_epoch())));
    metric("last_run_success", "1 when the last run went through, 0 when it failed.",
           run.Exit == 0 ? "1" : "0");
    metric("servers_listed", "Virtual servers in the last run's first list.",
           std::to_string(run.Servers.size()));
    metric("servers_stopped", "Virtual servers whose stop the last run confirmed.",
           std::to_string(CountOf(run, {TServerAction::Stopped})));
    metric("servers_failed", "Virtual servers whose stop was refused or left in doubt.",
           std::to_string(CountOf(run, {TServerAction::Refused, TServerAction::InDoubt})));
    metric("run_duration_seconds", "How long the last run took.",
           Seconds(duration_cast<milliseconds>(run.Finished - run.Started)));
    return text;
}

}  // namespace kestrin::tool
