#pragma once
// ParallelDecoder: the answers of a download pass decoded on every processor. The transfer
// keeps reading while decode workers (one FileDecoder each) turn the copies into files: an
// answer is cut at copy boundaries by the sizes the list gives, each copy goes to a worker,
// and a big copy is cut further into its bzip2 blocks, decoded on all workers and written in
// order. A size is a hint: where a copy's stream does not end at its size, the stream's end
// is found from the stream and the next copy starts there. Results are reported in list order
// on the transfer's thread (boxes, the run's current entry, its notices); a worker never
// touches the view.

#include "Units/Bzip2Blocks.h"
#include "Units/Decoder.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RunState;

class ParallelDecoder {
public:
    // Copies at least this big are cut into their blocks when there is more than one worker. A
    // copy of a few blocks decoded whole keeps one worker busy for as long as it takes while the
    // others, at the end of an answer, have nothing left; smaller copies stream to their file
    // without holding any output.
    static constexpr std::int64_t kSplitThreshold = std::int64_t{512} << 10;

    // `workers` 0: one per logical processor, up to the number whose memory the launcher's
    // budget allows (six).
    explicit ParallelDecoder(unsigned workers, std::int64_t splitThreshold = kSplitThreshold);
    ~ParallelDecoder();
    ParallelDecoder(const ParallelDecoder&) = delete;
    ParallelDecoder& operator=(const ParallelDecoder&) = delete;

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
    // How many workers `workers` 0 gives on this machine.
    static unsigned default_workers();

    // The write callback of the pass's transfers (userdata: the RunState, whose `decodePool` is
    // this): hands the answer's copies to the workers, from the run's current entry on. Once the
    // answer has failed it takes nothing more, so that libcurl ends the transfer at once.
    static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* run);
    // After each transfer (`whole`: it ended without error): waits for every copy handed over,
    // reports them in list order and moves the run's current entry past the delivered ones. A
    // copy the answer did not carry whole is dropped without a word.
    AnswerVerdict end_answer(RunState& run, bool whole);
    // The answers of this pass together may bring a small multiple of the `needed` bytes the
    // list's sizes add up to, and a little more, so that a server that sends on and on ends in
    // bounded time and bytes (the stall limit never fires while bytes keep coming). An unknown
    // need (0) sets no bound.
    static constexpr std::int64_t kTrafficFactor = 2;
    static constexpr std::int64_t kTrafficSlack = std::int64_t{1} << 20;
    void limit_traffic(std::int64_t needed)
    {
        trafficLimit_ = needed > 0 ? kTrafficFactor * needed + kTrafficSlack : 0;
    }

private:
    struct Job;
    struct Piece;
    struct Task {
        Job* job;
        std::size_t piece;  // kWholeCopy: the copy decoded as one stream
    };
    static constexpr std::size_t kWholeCopy = static_cast<std::size_t>(-1);

    enum class Settled { needsMore, ended, failed };

    std::size_t take(RunState& run, char* data, std::size_t n);
    bool consume(RunState& run, char* data, std::size_t n);
    bool start_copy(RunState& run, char* data, std::size_t n, std::size_t& pos);
    std::size_t feed(Job& job, const char* data, std::size_t size);
    bool after_feed(RunState& run, const char* data, std::size_t n, std::size_t& pos);
    Settled settle(RunState& run, Job& job);
    bool receiving_failed();
    void end_input(Job& job);
    void keep_tail(const char* data, std::size_t size);
    void end_copy();
    void end_receiving(RunState& run, bool whole);
    void add_blocks(Job& job, std::vector<Bzip2Block>& blocks, std::unique_lock<std::mutex>& lock);
    void wait_for_room(RunState& run);
    void wake_transfer(const Job* finished);
    bool collect(RunState& run);
    bool report(RunState& run, Job& job);
    void fail(RunState& run, AnswerVerdict::Kind kind, const CopyFailure& failure);
    void report_progress(RunState& run, bool force);
    void abandon_all(std::unique_lock<std::mutex>& lock);

    void work();
    bool take_task(Task& task);
    void decode_whole(Job& job, FileDecoder& decoder);
    int decode_stream(Job& job, FileDecoder& decoder);
    int decode_chunk_into(Job& job, FileDecoder& decoder, std::string& chunk, bool& ended);
    void drop_chunks(Job& job);
    void decode_piece(Job& job, std::size_t index, Bzip2Memory& memory);
    void pump(Job& job, std::unique_lock<std::mutex>& lock);
    bool pump_step(Job& job, std::unique_lock<std::mutex>& lock);
    void give_up(Job& job);
    bool rejoin(Job& job, std::unique_lock<std::mutex>& lock);
    bool write_next(Job& job, std::unique_lock<std::mutex>& lock);
    int write_piece(Job& job, const std::string& bytes);
    void complete(Job& job, std::unique_lock<std::mutex>& lock);
    void finish(Job& job, int outcome);

    std::mutex mutex_;
    std::condition_variable work_;      // workers: a task, or input for their copy
    std::condition_variable progress_;  // the transfer: a copy finished, or room in the window
    std::deque<Task> tasks_;
    std::deque<std::unique_ptr<Job>> jobs_;  // handed over, not yet reported, in list order
    std::int64_t inFlight_ = 0;              // bytes held: input not yet used, output not yet written
    std::int64_t window_ = 0;                // the transfer waits while inFlight_ is above this
    std::int64_t splitThreshold_;
    bool stopping_ = false;
    bool waitingForRoom_ = false;    // the transfer waits in wait_for_room
    const Job* settling_ = nullptr;  // the transfer waits in settle for this copy's worker
    std::vector<std::thread> threads_;

    // The transfer's side, touched only by its thread.
    Job* receiving_ = nullptr;  // the copy whose bytes are arriving
    std::int64_t remaining_ = 0;
    std::string head_;  // the first bytes of the next copy, until its header can be checked
    std::size_t nextEntry_ = 0;
    bool answerStarted_ = false;
    bool passStarted_ = false;
    bool firstCopyMade_ = false;  // the pass's first copy (the running executable's .new rule)
    bool failed_ = false;         // a copy of this answer failed after its box
    std::string tail_;            // the last bytes of the copy being received
    std::string carry_;           // bytes after a copy's stream end, for the copies after it
    AnswerVerdict verdict_;
    std::int64_t taken_ = 0;  // bytes of every answer of the pass
    std::int64_t trafficLimit_ = 0;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t shownEntry_ = kNone;
    std::size_t lastReported_ = kNone;  // the last copy reported as delivered
};
