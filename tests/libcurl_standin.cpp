// Loaded by dornick in place of libcurl in the end-to-end tests (through the redirection of
// tests/file_redirect_preload.cpp, Linux only): it forwards every call to the real libcurl,
// loaded by its full path, but refuses the option KESTRIN_STANDIN_REFUSE names (its number) as
// an older libcurl refuses one it does not know, and reports the version KESTRIN_STANDIN_VERSION
// names ("7.84.0") in place of its own. So a test shows what a run does with a libcurl that is
// older than the code, without one on the machine. With KESTRIN_STANDIN_POLL_FAILS set, its
// curl_multi_poll fails at once, as a libcurl does that cannot wait for its sockets.
#define CURL_DISABLE_TYPECHECK  // the headers' checking macros would rewrite the definitions
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin_real.h"

namespace {

#define KESTRIN_REAL(name) \
    static auto* const real = RealFunction<decltype(::name)>(KESTRIN_REAL_LIBCURL, #name)

bool IsRefused(CURLoption option) {
    const char* refused = std::getenv("KESTRIN_STANDIN_REFUSE");
    return refused && std::atol(refused) == static_cast<long>(option);
}

}  // namespace

extern "C" {

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    KESTRIN_REAL(curl_easy_setopt);
    if (IsRefused(option)) return CURLE_UNKNOWN_OPTION;
    // The argument's type follows from the option's number; objects and functions travel as
    // pointers alike.
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(handle, option, va_arg(arguments, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = real(handle, option, va_arg(arguments, curl_off_t));
    else
        result = real(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    KESTRIN_REAL(curl_easy_getinfo);
    va_list arguments;
    va_start(arguments, info);
    void* const answer = va_arg(arguments, void*);
    va_end(arguments);
    return real(handle, info, answer);
}

curl_version_info_data* curl_version_info(CURLversion version) {
    KESTRIN_REAL(curl_version_info);
    curl_version_info_data* const info = real(version);
    const char* reported = std::getenv("KESTRIN_STANDIN_VERSION");
    if (!info || !reported) return info;
    static curl_version_info_data shown;
    static std::string text;
    unsigned major = 0, minor = 0, patch = 0;
    std::sscanf(reported, "%u.%u.%u", &major, &minor, &patch);
    shown = *info;
    text = reported;
    shown.version = text.c_str();
    shown.version_num = major << 16 | minor << 8 | patch;
    return &shown;
}

void curl_easy_cleanup(CURL* handle) {
    KESTRIN_REAL(curl_easy_cleanup);
    real(handle);
}

CURL* curl_easy_init() {
    KESTRIN_REAL(curl_easy_init);
    return real();
}

const char* curl_easy_strerror(CURLcode code) {
    KESTRIN_REAL(curl_easy_strerror);
    return real(code);
}

CURLcode curl_global_init(long flags) {
    KESTRIN_REAL(curl_global_init);
    return real(flags);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    KESTRIN_REAL(curl_multi_add_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    KESTRIN_REAL(curl_multi_cleanup);
    return real(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    KESTRIN_REAL(curl_multi_info_read);
    return real(multi, left);
}

CURLM* curl_multi_init() {
    KESTRIN_REAL(curl_multi_init);
    return real();
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    KESTRIN_REAL(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd fds[], unsigned int count, int ms, int* ready) {
    KESTRIN_REAL(curl_multi_poll);
    if (std::getenv("KESTRIN_STANDIN_POLL_FAILS")) return CURLM_INTERNAL_ERROR;
    return real(multi, fds, count, ms, ready);
}

const char* curl_multi_strerror(CURLMcode code) {
    KESTRIN_REAL(curl_multi_strerror);
    return real(code);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    KESTRIN_REAL(curl_multi_remove_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_wait(CURLM* multi, curl_waitfd fds[], unsigned int count, int ms, int* ready) {
    KESTRIN_REAL(curl_multi_wait);
    return real(multi, fds, count, ms, ready);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    KESTRIN_REAL(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    KESTRIN_REAL(curl_slist_free_all);
    real(list);
}

}  // extern "C"
