// A reply that does not fit in memory: a process of its own, since it replaces the global
// allocator with one that can be made to fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <kestrin/KestrinTS3.h>
#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"

namespace {

constexpr std::size_t LargestGranted = 1 << 20;
// Per thread: the test server on its own thread must still get its large reply.
thread_local bool tArmed = false;

void* Allocate(std::size_t size) {
    if (tArmed && size > LargestGranted) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using namespace kestrin;

// Turns the failing allocations on for the calling thread while it lives.
class Armed {
  public:
    Armed() { tArmed = true; }
    ~Armed() { tArmed = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

TEST(OutOfMemory, ReplyTooLargeForMemoryIsReportedAsSuchNotAsATimeout) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    ts3sim::QueryServer server(script);
    TKestrinTS3 client("127.0.0.1", server.port(), false);
    // The reply's bytes grow with realloc, which this allocator does not see; a byte that is
    // not UTF-8 makes the client copy the text to repair it, an allocation of 4 MiB that fails.
    script->thenBytes("a=" + std::string(4 << 20, 'x') + "\xFF\n\rerror id=0 msg=ok\n\r");
    try {
        Armed armed;
        client.SendRaw("serverlist", true, true);
        FAIL() << "a reply of 4 MiB was read with no allocation above 1 MiB";
    } catch (const TOutOfMemoryError& e) {
        EXPECT_STREQ(e.ClassName(), "TOutOfMemoryError");
        EXPECT_EQ(e.Message(),
                  "Nicht genug Arbeitsspeicher für die Antwort auf „serverlist“; die Verbindung "
                  "wurde getrennt.");
        // The line went out: the server may have carried the command out.
        EXPECT_TRUE(e.OutcomeUnknown());
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(client.ResponseLines().empty());
}

// A server that streams bytes no event line takes, while events are awaited: the client stops
// reading at the first of them and ends the connection, rather than taking in all it is sent.
TEST(OutOfMemory, UnaskedBytesAreNotTakenInBeyondTheFirst) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    ts3sim::QueryServer server(script);
    TKestrinTS3 client("127.0.0.1", server.port(), false);
    client.SetReadTimeout(2000);
    script->thenBytes("error id=0 msg=ok\n\r" + std::string(8 << 20, 'x'));
    client.Execute(TCommand("servernotifyregister").Param("event", "server"));
    // The socket's buffers fill meanwhile: reading on would take far more than 1 MiB.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    try {
        Armed armed;
        client.WaitForEvent(std::chrono::seconds(1));
        FAIL() << "bytes that are no event passed a wait for events";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find("nicht gefragt"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(client.Connected());
}

}  // namespace
