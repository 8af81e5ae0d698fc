/*
 * Keeps for the calling thread what it last sent and what came back. Mine finds or makes the
 * thread's record in a table under a lock; Sent, Received and Failed then switch that record
 * between awaiting and answered, and the readers pick the partial text or the reply by that state.
 * A thread that ends takes its records out of the tables that still exist.
 */
#include "query/LastExchanges.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kestrin {

struct ExchangeTable {
    std::mutex Mutex;
    std::unordered_map<std::thread::id, LastExchange> Records;
};

namespace {

// The tables a thread has a record in: its records go when it ends, so that a program that
// starts a thread per request does not pile them up.
class ThreadRecords {
  public:
    ThreadRecords() = default;
    ThreadRecords(const ThreadRecords&) = delete;
    ThreadRecords& operator=(const ThreadRecords&) = delete;
    ~ThreadRecords() {
        const auto id = std::this_thread::get_id();
        for (const auto& weak : FTables) {
            // Holding the table keeps its mutex alive until the lock is released; a table already
            // gone is skipped.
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

}  // namespace

void LastExchange::Sent(std::string_view word) {
    FCommand = word;
    FPartial.clear();
    FAwaiting = true;
}

std::shared_ptr<Reply> LastExchange::Received(std::shared_ptr<Reply> reply) {
    // After the swap the parameter holds the previous reply, which goes back to the caller.
    FReply.swap(reply);
    FAwaiting = false;
    FLinesMade = false;
    return reply;
}

void LastExchange::Failed(std::string partial) {
    FPartial = std::move(partial);
    FAwaiting = true;
}

const std::string& LastExchange::ReceiveBuffer() const noexcept {
    static const std::string None;
    if (FAwaiting) return FPartial;
    return FReply ? FReply->Bytes() : None;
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
    // HasDataLine was checked first, so the index does not wrap below zero: of two lines this
    // takes index 0.
    return lines[lines.size() - 2];
}

LastExchanges::LastExchanges() : FTable(std::make_shared<ExchangeTable>()) {}

LastExchanges::~LastExchanges() = default;

LastExchange& LastExchanges::Mine() const {
    // The lock covers only the map. The reference outlives it because unordered_map does not move
    // its elements when it grows.
    const std::lock_guard lock(FTable->Mutex);
    const auto [record, made] = FTable->Records.try_emplace(std::this_thread::get_id());
    if (made) tRecords.Note(FTable);
    return record->second;
}

}  // namespace kestrin
