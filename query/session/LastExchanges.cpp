#include "query/session/LastExchanges.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kestrin {

struct ExchangeTable {
    explicit ExchangeTable(uint64_t serial) : Serial(serial) {}
    // Never used again by another table, unlike an address.
    const uint64_t Serial;
    std::mutex Mutex;
    std::unordered_map<std::thread::id, LastExchange> Records;
};

namespace {

// Set once this thread's ThreadRecords is gone; plain, so that it outlives every destructor.
thread_local bool tRecordsGone = false;
// The record this thread used last, so that an exchange finds it without the table's lock: a
// thread mostly talks to one client.
thread_local uint64_t tLastSerial = 0;
thread_local LastExchange* tLastRecord = nullptr;

// The tables a thread has a record in: its records go when it ends, so that a program that
// starts a thread per request does not pile them up. A thread's objects destroyed after this
// one may still use a client: they get a record of their own again (see Mine).
class ThreadRecords {
  public:
    ThreadRecords() = default;
    ThreadRecords(const ThreadRecords&) = delete;
    ThreadRecords& operator=(const ThreadRecords&) = delete;
    ~ThreadRecords() {
        tRecordsGone = true;
        tLastSerial = 0;
        tLastRecord = nullptr;
        const auto id = std::this_thread::get_id();
        for (const auto& weak : FTables) {
            if (const auto table = weak.lock()) {
                const std::lock_guard lock(table->Mutex);
                table->Records.erase(id);
            }
        }
    }

    void Note(const std::shared_ptr<ExchangeTable>& table) {
        std::erase_if(FTables, [](const auto& weak) { return weak.expired(); });
        FTables.push_back(table);
    }

  private:
    std::vector<std::weak_ptr<ExchangeTable>> FTables;
};

thread_local ThreadRecords tRecords;

std::atomic<uint64_t> gNextSerial{1};

}  // namespace

void LastExchange::Sent(std::string_view word) {
    FCommand = word;
    FPartial.clear();
    FAwaiting = true;
}

std::shared_ptr<Reply> LastExchange::Received(std::shared_ptr<Reply> reply) {
    FReply.swap(reply);
    FAwaiting = false;
    FLinesMade = false;
    FBytesMade = false;
    return reply;
}

void LastExchange::Failed(std::string partial) {
    FPartial = std::move(partial);
    FAwaiting = true;
}

const std::string& LastExchange::ReceiveBuffer() const {
    static const std::string None;
    if (FAwaiting) return FPartial;
    if (!FReply) return None;
    if (!FBytesMade) {
        FBytes = FReply->Bytes();
        FBytesMade = true;
    }
    return FBytes;
}

const std::vector<std::string>& LastExchange::ResponseLines() const {
    if (!FLinesMade) {
        FLines.assign(FReply->Lines().begin(), FReply->Lines().end());
        FLinesMade = true;
    }
    return FLines;
}

const std::string& LastExchange::DataLine() const {
    static const std::string None;
    if (!FReply || !FReply->HasDataLine()) return None;
    const std::vector<std::string>& lines = ResponseLines();
    return lines[lines.size() - 2];
}

LastExchanges::LastExchanges()
    : FTable(std::make_shared<ExchangeTable>(gNextSerial.fetch_add(1, std::memory_order_relaxed))) {
}

LastExchanges::~LastExchanges() = default;

LastExchange& LastExchanges::Mine() const {
    if (tLastSerial == FTable->Serial) return *tLastRecord;
    const std::lock_guard lock(FTable->Mutex);
    const auto [record, made] = FTable->Records.try_emplace(std::this_thread::get_id());
    // Once the thread's list is gone, a record made now stays until the client goes.
    if (made && !tRecordsGone) tRecords.Note(FTable);
    tLastSerial = FTable->Serial;
    tLastRecord = &record->second;
    return record->second;
}

}  // namespace kestrin
