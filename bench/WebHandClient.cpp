/*
 * Fetches server lists and posts commands over one reused libcurl handle, whose write callback
 * collects each reply in Impl::Body. ServerList streams that text through Sax, which fills the
 * response's parallel arrays without building a JSON tree; Post parses its reply into a tree and
 * takes the status code. Options stay set on the handle between calls, so each method sets the
 * request kind it needs.
 */
#include "bench/WebHandClient.h"

#include <curl/curl.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bench/ServerListJson.h"

namespace kestrin::bench {

namespace {

// Depth 1: the document; 2: the body array or the status; 3: a record.
struct Sax : nlohmann::json_sax<nlohmann::json> {
    TServerListResponse L;
    int Depth = 0;
    bool InBody = false;
    std::string Key;

    // Overwrites the element start_object pushed for this record. Text without a leading number,
    // or one out of range, gives 0, while -1 remains for a key that never came.
    static void Number(std::vector<int64_t>& to, const std::string& text) {
        int64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        to.back() = value;
    }
    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    // Integers are accepted and dropped because the status code is one; returning false, as for
    // null or a boolean, ends the parse.
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }
    bool string(string_t& value) override {
        // Skips strings outside a record, such as the status message at depth 2.
        if (Depth != 3) return true;
        if (Key == "virtualserver_id")
            Number(L.Id, value);
        else if (Key == "virtualserver_port")
            Number(L.Port, value);
        else if (Key == "virtualserver_status")
            L.Status.back() = value;
        else if (Key == "virtualserver_clientsonline")
            Number(L.ClientsOnline, value);
        else if (Key == "virtualserver_queryclientsonline")
            Number(L.QueryClientsOnline, value);
        else if (Key == "virtualserver_maxclients")
            Number(L.MaxClients, value);
        else if (Key == "virtualserver_uptime")
            Number(L.Uptime, value);
        else if (Key == "virtualserver_name")
            L.Name.back() = value;
        else if (Key == "virtualserver_autostart")
            Number(L.Autostart, value);
        else if (Key == "virtualserver_machine_id")
            L.MachineId.back() = value;
        return true;
    }
    bool start_object(std::size_t) override {
        // Every array grows by one per record, so index i means the same server in all ten, even
        // when a record lacks keys.
        if (++Depth == 3 && InBody) {
            for (auto* v : {&L.Id, &L.Port, &L.ClientsOnline, &L.QueryClientsOnline, &L.MaxClients,
                            &L.Uptime, &L.Autostart})
                v->push_back(-1);
            for (auto* v : {&L.Status, &L.Name, &L.MachineId}) v->emplace_back();
        }
        return true;
    }
    bool key(string_t& key) override {
        // Only a top-level key decides whether the objects that follow are records: "status" sets
        // InBody back to false.
        if (Depth == 1)
            InBody = key == "body";
        else
            Key = key;
        return true;
    }
    bool end_object() override { return --Depth, true; }
    bool start_array(std::size_t) override { return ++Depth, true; }
    bool end_array() override { return --Depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

// libcurl may call this several times per reply; returning fewer bytes than it was given would
// abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

struct WebHandClient::Impl {
    CURL* Easy = curl_easy_init();
    curl_slist* Headers = nullptr;
    std::string Base;
    std::string Body;
};

WebHandClient::WebHandClient(std::uint16_t port, std::string key)
    : FImpl(std::make_unique<Impl>()) {
    FImpl->Headers = curl_slist_append(nullptr, ("x-api-key: " + key).c_str());
    FImpl->Headers = curl_slist_append(FImpl->Headers, "Content-Type: application/json");
    FImpl->Base = "http://127.0.0.1:" + std::to_string(port);
    // libcurl keeps only the pointer to the header list, so the list must live until the
    // destructor.
    curl_easy_setopt(FImpl->Easy, CURLOPT_HTTPHEADER, FImpl->Headers);
    curl_easy_setopt(FImpl->Easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(FImpl->Easy, CURLOPT_WRITEDATA, &FImpl->Body);
}

WebHandClient::~WebHandClient() {
    curl_slist_free_all(FImpl->Headers);
    curl_easy_cleanup(FImpl->Easy);
}

TServerListResponse WebHandClient::ServerList() {
    curl_easy_setopt(FImpl->Easy, CURLOPT_URL, (FImpl->Base + "/serverlist").c_str());
    // Needed after a Post, which leaves the handle in POST mode.
    curl_easy_setopt(FImpl->Easy, CURLOPT_HTTPGET, 1L);
    std::string().swap(FImpl->Body);
    // The body's size is known from the last reply: held once, as the library holds it.
    curl_off_t length = 0;
    // Must come before the transfer, which replaces this value. It is not positive when no length
    // is known, and then nothing is reserved.
    curl_easy_getinfo(FImpl->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) FImpl->Body.reserve(static_cast<size_t>(length));
    if (curl_easy_perform(FImpl->Easy) != CURLE_OK) throw std::runtime_error("transfer failed");
    Sax sax;
    nlohmann::json::sax_parse(FImpl->Body, &sax);
    // The swap gives the memory back, where clear() would keep the capacity.
    std::string().swap(FImpl->Body);
    // A member is not moved implicitly on return; without std::move the arrays would be copied.
    return std::move(sax.L);
}

int64_t WebHandClient::Post(const std::string& path, const std::string& body) {
    curl_easy_setopt(FImpl->Easy, CURLOPT_URL, (FImpl->Base + path).c_str());
    // Also switches the handle to POST. The text is not copied, so body must outlive the transfer,
    // and it is sent up to its first NUL.
    curl_easy_setopt(FImpl->Easy, CURLOPT_POSTFIELDS, body.c_str());
    FImpl->Body.clear();
    if (curl_easy_perform(FImpl->Easy) != CURLE_OK) throw std::runtime_error("transfer failed");
    // An HTTP error status does not fail the transfer, so the code comes from the body; a reply
    // without a numeric code throws.
    return nlohmann::json::parse(FImpl->Body)["status"]["code"].get<int64_t>();
}

std::string MakeServerListHttpResponse(std::size_t records) {
    const std::string body = MakeServerListJson(records);
    // The length counts bytes, not characters: "é" in UTF-8 adds 2.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace kestrin::bench
