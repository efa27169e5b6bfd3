// The pass's answers decoded on every processor: copies cut from the answer by their sizes, big
// copies cut into blocks, results reported in list order.

#include "Units/ParallelDecoder.h"

#include "Units/RunState.h"
#include "Units/StaleTemporaries.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/Hash.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

enum Outcome : int {
    kRunning,
    kVerified,
    kDigestMismatch,
    kOpenFailed,
    kWriteFailed,
    kCommitFailed,
    kBzError,
    kAbandoned
};

// A block in flight holds up to about 1 MB compressed and 1 MB decoded; each worker needs a few
// ahead of the one being written, or the window fills with output and only the head is decoded.
// Each worker also holds libbz2's tables (3.6 MB for the biggest blocks). The window and the
// tables together stay within a budget that keeps the launcher's peak under 64 MiB: a machine
// with more processors than kMaxWorkers decodes on that many, and from five workers on the
// window shrinks as the tables grow.
constexpr std::int64_t kWindowPerWorker = std::int64_t{6} << 20;
constexpr std::int64_t kMinWindow = std::int64_t{12} << 20;
constexpr std::int64_t kMaxWindow = std::int64_t{20} << 20;
constexpr std::int64_t kTablesPerWorker = 3'700'000;
constexpr std::int64_t kDecodeBudget = std::int64_t{36} << 20;
constexpr unsigned kMaxWorkers = 6;
constexpr std::size_t kSampleBytes = 256;
constexpr std::size_t kHeaderSize = 4;  // "BZh" and the level
constexpr auto kProgressWait = std::chrono::milliseconds(50);
// A true block holds a false start only where its bits spell the magic by chance, rarely more
// than once. A piece that still fails after this many joins is damaged: joining on would decode
// ever longer pieces again and again, and a copy made of magics would take time with the square
// of its bytes.
constexpr int kMaxJoins = 16;

bool is_bzip2_header(const std::string& head)
{
    return head.size() == 4 && head.compare(0, 3, "BZh") == 0 && head[3] >= '1' && head[3] <= '9';
}

// Whether the last bytes of a copy end a bzip2 stream: the end marker and the combined CRC,
// padded to a whole byte.
bool ends_a_stream(const std::string& tail)
{
    if (tail.size() < 11)
        return false;
    __extension__ unsigned __int128 bits = 0;
    for (std::size_t i = tail.size() - 11; i < tail.size(); ++i)
        bits = (bits << 8) | static_cast<unsigned char>(tail[i]);
    for (unsigned pad = 0; pad < 8; ++pad)
        if (static_cast<std::uint64_t>(bits >> (pad + 32)) % (std::uint64_t{1} << 48) == 0x177245385090)
            return true;
    return false;
}

std::uint32_t rotate_left(std::uint32_t v)
{
    return (v << 1) | (v >> 31);
}

}  // namespace

struct ParallelDecoder::Piece {
    Bzip2Block block;
    enum class State { queued, done, failed, skipped } state = State::queued;
    int status = BZ_OK;
    std::string output;
    bool busy = false;  // a worker is decoding it: its bytes stay until it is done
    int joins = 0;      // pieces joined into it after false starts
};

struct ParallelDecoder::Job {
    std::size_t entry = 0;
    std::string path;
    Digest hash{};
    std::int64_t size = 0;
    std::string target;
    bool executable = false;
    bool firstOfPass = false;
    bool split = false;
    std::string sample;  // the copy's first bytes, for a box about it

    // A copy decoded as one stream: its bytes as they arrive.
    std::deque<std::string> chunks;
    bool inputDone = false;
    bool abandoned = false;
    // Set by the transfer once the copy's bytes have all arrived (or never will): only then is
    // it reported.
    bool inputEnded = false;
    bool answerEnded = false;  // the answer ended before its size: a stream cut short is not a fault
    // Its stream did not end at its size: it takes the bytes that follow until its stream ends.
    bool openEnded = false;
    bool endedEarly = false;  // its stream ended before its size (the transfer's side)
    // A copy decoded whole: its worker has used every byte given and waits for more (hungry), or
    // its stream has ended, the bytes given after the end being in `overflow`.
    bool hungry = false;
    bool streamEnded = false;
    std::string overflow;

    // A copy cut into blocks: the pieces in stream order, written in that order by one thread
    // at a time (writerBusy).
    Bzip2BlockSplitter splitter;
    std::deque<Piece> pieces;
    std::size_t nextWrite = 0;
    bool allCut = false;
    int cutStatus = BZ_OK;  // why the stream could not be cut
    bool writerBusy = false;
    int busyPieces = 0;
    // Tasks a worker has taken and not yet returned from: the copy is not freed before they are,
    // though it may finish meanwhile (a worker takes its task, then locks again to look at it).
    int claimed = 0;
    int writeFailure = kRunning;
    std::uint32_t combinedCrc = 0;
    std::uint32_t storedCrc = 0;
    platform::OutputFile out;
    platform::THasher md5{platform::HashAlgorithm::Md5};
    bool opened = false;

    std::int64_t length = 0;  // a copy cut into blocks: its bytes up to its stream's end
    int outcome = kRunning;
    int status = BZ_OK;  // the bzip2 status of a kBzError
    int error = 0;       // the system's error of an open, write or commit
    std::size_t written = 0, asked = 0;
};

// --- Set-up ---

ParallelDecoder::ParallelDecoder(unsigned workers, std::int64_t splitThreshold) : splitThreshold_(splitThreshold)
{
    if (workers == 0)
        workers = default_workers();
    const std::int64_t n = workers;
    window_ = std::clamp(std::min(kWindowPerWorker * n, kDecodeBudget - kTablesPerWorker * n), kMinWindow, kMaxWindow);
    for (unsigned i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

unsigned ParallelDecoder::default_workers()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

ParallelDecoder::~ParallelDecoder()
{
    {
        std::unique_lock lock(mutex_);
        abandon_all(lock);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// --- The transfer's side ---

std::size_t ParallelDecoder::write_callback(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& run = *static_cast<RunState*>(userdata);
    run.meter.add(static_cast<std::int64_t>(size * count), platform::PerformanceCounter());
    return run.decodePool->take(run, data, size * count);
}

std::size_t ParallelDecoder::take(RunState& run, char* data, std::size_t n)
{
    if (!answerStarted_) {
        answerStarted_ = true;
        nextEntry_ = run.pass.current;
        verdict_ = AnswerVerdict{};
    }
    taken_ += static_cast<std::int64_t>(n);
    bool ok = verdict_.kind == AnswerVerdict::Kind::done;
    if (ok && trafficLimit_ > 0 && taken_ > trafficLimit_) {
        verdict_.kind = AnswerVerdict::Kind::tooMuchData;
        ok = false;
    }
    ok = ok && consume(run, data, n);
    while (ok && !carry_.empty()) {
        std::string input;
        input.swap(carry_);
        ok = consume(run, input.data(), input.size());
    }
    // One wake-up for all the chunk brought (new copies, their bytes, their ends): the workers
    // that are busy find it without one.
    work_.notify_all();
    if (!ok)
        return 0;
    wait_for_room(run);
    // A copy that failed while it arrives ends the answer: the rest of it is of no use.
    if (!collect(run) || receiving_failed())
        return 0;
    report_progress(run, false);
    return n;
}

// Cuts `n` bytes of the answer into the copies they belong to. False when the answer must stop
// (a server's text, bytes after the last copy, a copy that failed).
bool ParallelDecoder::consume(RunState& run, char* data, std::size_t n)
{
    std::size_t pos = 0;
    while (pos < n) {
        if (!receiving_) {
            if (!start_copy(run, data, n, pos))
                return false;
        } else {
            Job& job = *receiving_;
            // Past its size, a copy takes whatever comes until its stream has ended.
            const std::size_t part =
                job.openEnded
                    ? n - pos
                    : static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(n - pos)));
            const std::size_t used = feed(job, data + pos, part);
            keep_tail(data + pos, used);
            pos += used;
            if (!job.openEnded)
                remaining_ -= static_cast<std::int64_t>(used);
            if (used < part)
                job.endedEarly = true;
        }
        if (receiving_ && !after_feed(run, data, n, pos))
            return false;
    }
    return true;
}

// The copy being received has taken its bytes: it ends where its stream ended, or at its size
// when its stream ends there. Otherwise the size was wrong: a copy cut into blocks finds its end
// as its bytes go through the splitter, and one decoded whole learns it from its worker.
bool ParallelDecoder::after_feed(RunState& run, const char* data, std::size_t n, std::size_t& pos)
{
    Job& job = *receiving_;
    if (job.split) {
        if (job.splitter.ended()) {
            end_copy();
        } else if (!job.openEnded && remaining_ == 0) {
            if (ends_a_stream(tail_))
                end_copy();
            else
                job.openEnded = true;
        }
        return true;
    }
    bool claim = job.endedEarly;
    if (!claim && !job.openEnded && remaining_ == 0) {
        if (ends_a_stream(tail_)) {
            end_copy();
            return true;
        }
        job.openEnded = true;
    }
    if (!claim && job.openEnded) {
        const Settled settled = settle(run, job);
        if (settled == Settled::failed)
            return false;
        claim = settled == Settled::ended;
    }
    if (claim) {
        // What the worker found after the stream's end comes first, then the rest of this chunk.
        {
            std::lock_guard lock(mutex_);
            carry_.swap(job.overflow);
        }
        carry_.append(data + pos, n - pos);
        pos = n;
        end_copy();
    }
    return true;
}

// Waits until the worker of a copy decoded whole has used every byte it was given: its stream
// ended in them (the bytes after the end are in its overflow), or it needs more.
ParallelDecoder::Settled ParallelDecoder::settle(RunState& run, Job& job)
{
    work_.notify_all();
    std::unique_lock lock(mutex_);
    settling_ = &job;
    Settled settled;
    for (;;) {
        if (job.streamEnded) {
            settled = Settled::ended;
            break;
        }
        if (job.outcome != kRunning || job.abandoned) {
            settled = Settled::failed;
            break;
        }
        if (job.hungry && job.chunks.empty()) {
            settled = Settled::needsMore;
            break;
        }
        progress_.wait_for(lock, kProgressWait);
        lock.unlock();
        report_progress(run, false);
        lock.lock();
    }
    settling_ = nullptr;
    return settled;
}

bool ParallelDecoder::receiving_failed()
{
    std::lock_guard lock(mutex_);
    return receiving_ && receiving_->outcome != kRunning && receiving_->outcome != kVerified &&
           receiving_->outcome != kDigestMismatch && receiving_->outcome != kAbandoned;
}

// The first bytes of the next copy: once its header is known to be bzip2's, a job for it. False
// when the transfer must stop (a server's text, or bytes after the last copy).
bool ParallelDecoder::start_copy(RunState& run, char* data, std::size_t n, std::size_t& pos)
{
    const std::vector<File>& list = *run.pass.list;
    // Entries of size 0 get no copy in the answer.
    while (nextEntry_ < list.size() && list[nextEntry_].size == 0 && !list[nextEntry_].path.empty())
        ++nextEntry_;
    if (nextEntry_ >= list.size() || list[nextEntry_].path.empty()) {
        // Bytes after the last expected copy: no stream is left for them, as bzip2 says.
        CopyFailure failure;
        failure.status = BZ_PARAM_ERROR;
        failure.sample.assign(data + pos, std::min(n - pos, kSampleBytes));
        fail(run, AnswerVerdict::Kind::bzip2Error, failure);
        return false;
    }
    const File& entry = list[nextEntry_];
    if (!passStarted_) {
        // The pass's first bytes, whatever they turn out to be: the status line names the file.
        passStarted_ = true;
        run.show_pass_started(entry);
        shownEntry_ = nextEntry_;
    }
    const std::size_t part = std::min(kHeaderSize - head_.size(), n - pos);
    head_.append(data + pos, part);
    pos += part;
    if (head_.size() < kHeaderSize)
        return true;
    if (!is_bzip2_header(head_)) {
        // Not compressed data: a server text such as "Missing NAME". Nothing of this copy was
        // written, so the request can be sent again from it.
        verdict_.kind = AnswerVerdict::Kind::serverText;
        verdict_.text = head_ + std::string(data + pos, n - pos);
        head_.clear();
        return false;
    }

    auto job = std::make_unique<Job>();
    job->entry = nextEntry_;
    job->path = entry.path;
    job->hash = entry.hash;
    job->size = entry.size;
    job->firstOfPass = !firstCopyMade_;
    firstCopyMade_ = true;
    decoder_target(run, entry, job->firstOfPass, job->target, job->executable);
    job->split = workers() > 1 && entry.size >= splitThreshold_;
    job->sample = head_ + std::string(data + pos, std::min(n - pos, kSampleBytes));
    Job& added = *job;
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!added.split)
            tasks_.push_back({&added, kWholeCopy});
    }
    receiving_ = &added;
    remaining_ = std::max<std::int64_t>(0, entry.size - static_cast<std::int64_t>(head_.size()));
    feed(added, head_.data(), head_.size());
    tail_.clear();
    keep_tail(head_.data(), head_.size());
    head_.clear();
    return true;
}

void ParallelDecoder::keep_tail(const char* data, std::size_t size)
{
    tail_.append(data + size - std::min<std::size_t>(size, 11), std::min<std::size_t>(size, 11));
    if (tail_.size() > 11)
        tail_.erase(0, tail_.size() - 11);
}

// The copy being received has all its bytes: it can be reported once its worker is done.
void ParallelDecoder::end_copy()
{
    Job& job = *receiving_;
    end_input(job);
    {
        std::lock_guard lock(mutex_);
        job.inputEnded = true;
    }
    receiving_ = nullptr;
    ++nextEntry_;
}

// Hands bytes to a copy; returns how many it took: fewer once its stream is known to have ended
// before them.
std::size_t ParallelDecoder::feed(Job& job, const char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (!job.split) {
        std::lock_guard lock(mutex_);
        if (job.streamEnded)
            return 0;  // its worker found the end: these bytes are the next copy's
        if (job.abandoned)
            return size;  // its worker has given up on it
        job.chunks.emplace_back(data, size);
        job.hungry = false;
        inFlight_ += static_cast<std::int64_t>(size);
        return size;
    }
    // The splitter is the transfer's own: it is cut outside the lock.
    std::vector<Bzip2Block> blocks;
    const bool ok = job.splitter.feed(data, size, blocks);
    std::unique_lock lock(mutex_);
    if (!ok && job.cutStatus == BZ_OK)
        job.cutStatus = BZ_DATA_ERROR;
    add_blocks(job, blocks, lock);
    return job.splitter.ended() ? job.splitter.taken() : size;
}

void ParallelDecoder::end_input(Job& job)
{
    if (!job.split) {
        std::lock_guard lock(mutex_);
        job.inputDone = true;
        return;
    }
    std::vector<Bzip2Block> blocks;
    const bool ok = job.splitter.finish(blocks);
    std::unique_lock lock(mutex_);
    if (!ok && job.cutStatus == BZ_OK)
        job.cutStatus = BZ_UNEXPECTED_EOF;  // no end marker where the copy ends
    job.storedCrc = job.splitter.stored_crc();
    job.length = static_cast<std::int64_t>(job.splitter.total());
    job.allCut = true;
    add_blocks(job, blocks, lock);
}

void ParallelDecoder::add_blocks(Job& job, std::vector<Bzip2Block>& blocks, std::unique_lock<std::mutex>& lock)
{
    if (job.outcome != kRunning)
        return;
    for (auto& b : blocks) {
        inFlight_ += static_cast<std::int64_t>(b.stream.size());
        job.pieces.push_back(Piece{std::move(b)});
        tasks_.push_back({&job, job.pieces.size() - 1});
    }
    pump(job, lock);
}

// Holds the transfer while the workers are behind by more than half the window, so that memory
// stays flat whatever the size of the update. The other half is the workers' room to decode
// ahead of the block written next: were the transfer to fill the whole window, they would only
// ever decode that one.
void ParallelDecoder::wait_for_room(RunState& run)
{
    std::unique_lock lock(mutex_);
    waitingForRoom_ = true;
    while (inFlight_ > window_ / 2) {
        progress_.wait_for(lock, kProgressWait);
        lock.unlock();
        report_progress(run, false);
        lock.lock();
    }
    waitingForRoom_ = false;
}

// The transfer is woken only when what it waits for may have come: room in the window, the
// oldest copy finished, or the copy it settles with has. Waking it for every chunk a worker
// decodes would preempt a worker each time on a machine with as many workers as processors.
void ParallelDecoder::wake_transfer(const Job* finished)
{
    const bool room = waitingForRoom_ && inFlight_ <= window_ / 2;
    const bool oldestDone = finished && !jobs_.empty() && jobs_.front().get() == finished;
    if (room || oldestDone || (finished && finished == settling_))
        progress_.notify_all();
}

// Reports the finished copies at the front, in list order. False when one was not delivered.
bool ParallelDecoder::collect(RunState& run)
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty() || jobs_.front()->outcome == kRunning || !jobs_.front()->inputEnded ||
                jobs_.front()->claimed > 0)
                return true;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (!report(run, *job)) {
            failed_ = failed_ || job->outcome != kAbandoned;
            return false;
        }
    }
}

// The answer has failed (or, for a digest, one copy): the box, and the verdict the pass gets.
void ParallelDecoder::fail(RunState& run, AnswerVerdict::Kind kind, const CopyFailure& failure)
{
    show_copy_failure(run, failure);
    if (kind == AnswerVerdict::Kind::done)
        return;
    verdict_.kind = kind;
    verdict_.status = failure.status;
    verdict_.text.clear();
}

bool ParallelDecoder::report(RunState& run, Job& job)
{
    CopyFailure failure;
    failure.path = job.path;
    failure.target = job.target;
    failure.firstOfPass = job.firstOfPass;
    failure.status = job.status;
    failure.error = job.error;
    failure.written = job.written;
    failure.asked = job.asked;
    failure.sample = job.sample;
    switch (job.outcome) {
    case kVerified:
        break;
    case kDigestMismatch:
        failure.kind = CopyFailure::Kind::digestMismatch;
        fail(run, AnswerVerdict::Kind::done, failure);
        ++run.pass.digestFailures;
        break;
    case kOpenFailed:
        failure.kind = CopyFailure::Kind::openFailed;
        fail(run, AnswerVerdict::Kind::copyFailed, failure);
        return false;
    case kWriteFailed:
        failure.kind = CopyFailure::Kind::writeFailed;
        fail(run, AnswerVerdict::Kind::copyFailed, failure);
        return false;
    case kCommitFailed:
        failure.kind = CopyFailure::Kind::commitFailed;
        fail(run, AnswerVerdict::Kind::copyFailed, failure);
        return false;
    case kBzError:
        failure.kind = CopyFailure::Kind::bzip2Error;
        fail(run, AnswerVerdict::Kind::bzip2Error, failure);
        return false;
    default:  // abandoned: the answer did not carry it whole
        return false;
    }
    lastReported_ = job.entry;
    std::size_t next = job.entry + 1;
    const std::vector<File>& list = *run.pass.list;
    while (next < list.size() && list[next].size == 0 && !list[next].path.empty())
        ++next;
    run.pass.current = next;
    return true;
}

// The bars follow the oldest copy not yet reported, the one the status line names (or, when
// all are, the last one, whole); the total counts the compressed bytes the workers have used.
void ParallelDecoder::report_progress(RunState& run, bool force)
{
    std::size_t entry = lastReported_;
    std::int64_t consumed = 0;
    bool any = lastReported_ != kNone;
    {
        std::lock_guard lock(mutex_);
        if (!jobs_.empty()) {
            any = true;
            const Job& front = *jobs_.front();
            entry = front.entry;
            // The bytes of the copy that have come, as the amounts count them: the bar moves with
            // the network, not in steps of the blocks the workers decode.
            consumed = &front == receiving_ ? front.size - remaining_ : front.size;
        } else if (any) {
            consumed = (*run.pass.list)[entry].size;
        }
    }
    if (any && entry != shownEntry_) {
        const File& f = (*run.pass.list)[entry];
        run.set_status(kStatusDownloading, f.path);
        run.set_file_max(f.size);
        shownEntry_ = entry;
    }
    if (any)
        run.set_file_position(consumed);
    if (force)
        run.lastPush = 0;
    report_speed_and_push(run);
}

void ParallelDecoder::abandon_all(std::unique_lock<std::mutex>& lock)
{
    for (auto& job : jobs_) {
        job->abandoned = true;
        job->inputEnded = true;
        if (job->split)
            pump(*job, lock);
    }
    work_.notify_all();
}

// The answer has ended inside the copy being received. After a whole answer the copy is judged
// by its stream: one that ended with the answer is delivered, whatever its size said, and what
// followed its end within its size belongs to the next copies. After a cut one, or a stream that
// had not ended, it is not delivered, without a word (the pass names the failure).
void ParallelDecoder::end_receiving(RunState& run, bool whole)
{
    while (whole && receiving_ && !receiving_->split && verdict_.kind == AnswerVerdict::Kind::done) {
        Job& job = *receiving_;
        const Settled settled = settle(run, job);
        if (settled != Settled::ended)
            break;
        {
            std::lock_guard lock(mutex_);
            carry_.swap(job.overflow);
        }
        end_copy();
        bool ok = true;
        while (ok && !carry_.empty()) {
            std::string input;
            input.swap(carry_);
            ok = consume(run, input.data(), input.size());
        }
        work_.notify_all();
    }
    carry_.clear();
    if (!receiving_)
        return;
    std::unique_lock lock(mutex_);
    Job& job = *receiving_;
    job.answerEnded = true;
    job.inputEnded = true;
    if (!whole) {
        job.abandoned = true;
        if (job.split)
            pump(job, lock);
    }
    lock.unlock();
    if (whole)
        end_input(job);
    work_.notify_all();
    receiving_ = nullptr;
}

AnswerVerdict ParallelDecoder::end_answer(RunState& run, bool whole)
{
    answerStarted_ = false;
    head_.clear();
    if (failed_ || verdict_.kind != AnswerVerdict::Kind::done)
        whole = false;
    end_receiving(run, whole);
    bool ok = !failed_;
    if (!ok) {
        std::unique_lock lock(mutex_);
        abandon_all(lock);
    }
    for (;;) {
        if (ok && !collect(run)) {
            ok = false;
            // What follows a failed copy is not reported; finished files stay, the rest goes.
            std::unique_lock lock(mutex_);
            abandon_all(lock);
        }
        std::unique_lock lock(mutex_);
        if (!ok)
            while (!jobs_.empty() && jobs_.front()->outcome != kRunning && jobs_.front()->claimed == 0)
                jobs_.pop_front();
        if (jobs_.empty())
            break;
        // The oldest copy may have finished since collect looked: its wake-up is gone, and
        // waiting for the next would leave every worker idle at the end of the answer.
        if (ok && jobs_.front()->outcome != kRunning && jobs_.front()->inputEnded && jobs_.front()->claimed == 0)
            continue;
        progress_.wait_for(lock, kProgressWait);
        lock.unlock();
        report_progress(run, false);
    }
    report_progress(run, true);
    failed_ = false;
    AnswerVerdict verdict = std::move(verdict_);
    verdict_ = AnswerVerdict{};
    return verdict;
}

// --- The workers' side ---

void ParallelDecoder::work()
{
    FileDecoder decoder;
    for (;;) {
        Task task{};
        {
            std::unique_lock lock(mutex_);
            bool taken = false;
            work_.wait(lock, [&] { return (taken = take_task(task)) || (stopping_ && tasks_.empty()); });
            if (!taken)
                return;
        }
        if (task.piece == kWholeCopy)
            decode_whole(*task.job, decoder);
        else
            decode_piece(*task.job, task.piece, decoder.stream_memory());
        std::lock_guard lock(mutex_);
        if (--task.job->claimed == 0 && task.job->outcome != kRunning)
            progress_.notify_all();  // the copy can be reported now
    }
}

// The next task, in order; while the window is full, only those that empty it: a whole copy
// (its bytes are already held), or the piece its copy writes next. Decoding further ahead would
// hold more output than the window allows.
bool ParallelDecoder::take_task(Task& task)
{
    auto it = tasks_.begin();
    if (inFlight_ > window_)
        it = std::find_if(tasks_.begin(), tasks_.end(),
                          [](const Task& t) { return t.piece == kWholeCopy || t.piece == t.job->nextWrite; });
    if (it == tasks_.end())
        return false;
    task = *it;
    tasks_.erase(it);
    ++task.job->claimed;
    return true;
}

void ParallelDecoder::finish(Job& job, int outcome)
{
    // No task may point at a copy once it can be reported (and freed).
    if (job.split)
        std::erase_if(tasks_, [&](const Task& t) { return t.job == &job; });
    job.outcome = outcome;
    wake_transfer(&job);
}

// A copy decoded as one stream, as its bytes arrive; verified and moved into place at its end.
void ParallelDecoder::decode_whole(Job& job, FileDecoder& decoder)
{
    std::unique_lock lock(mutex_);
    if (job.abandoned) {
        drop_chunks(job);
        return finish(job, kAbandoned);
    }
    lock.unlock();
    if (const int error = decoder.open(job.target, job.executable)) {
        lock.lock();
        job.error = error;
        drop_chunks(job);
        job.abandoned = true;  // the bytes still to come are dropped
        return finish(job, kOpenFailed);
    }
    int outcome = decode_stream(job, decoder);
    if (outcome == kRunning) {
        if (!decoder.close_and_verify(job.hash))
            outcome = kDigestMismatch;
        else if ((job.error = decoder.commit()) != 0)
            outcome = kCommitFailed;
        else
            outcome = kVerified;
    } else {
        decoder.discard();
    }
    lock.lock();
    drop_chunks(job);
    job.abandoned = true;  // whatever still arrives for it is dropped
    finish(job, outcome);
}

// Decodes the copy's chunks as they arrive. kRunning when its stream ended, else the failure
// (with its status or error in the job). What was given after the stream's end is kept for the
// transfer in the job's overflow: it belongs to the next copy.
int ParallelDecoder::decode_stream(Job& job, FileDecoder& decoder)
{
    PLATFORM_CHECK(decoder.start_stream());
    bool ended = false;
    int outcome = kRunning;
    std::string chunk;
    while (outcome == kRunning && !ended) {
        {
            std::unique_lock lock(mutex_);
            if (job.chunks.empty() && !job.inputDone && !job.abandoned) {
                job.hungry = true;
                if (settling_ == &job)
                    progress_.notify_all();
            }
            work_.wait(lock, [&] { return job.abandoned || !job.chunks.empty() || job.inputDone; });
            job.hungry = false;
            if (job.abandoned) {
                outcome = kAbandoned;
                break;
            }
            if (job.chunks.empty())
                break;  // every byte of the copy has been used
            chunk = std::move(job.chunks.front());
            job.chunks.pop_front();
        }
        outcome = decode_chunk_into(job, decoder, chunk, ended);
        std::lock_guard lock(mutex_);
        inFlight_ -= static_cast<std::int64_t>(chunk.size());
        if (outcome == kRunning && ended) {
            job.overflow.assign(decoder.input_next(), decoder.input_left());
            for (const auto& c : job.chunks) {
                inFlight_ -= static_cast<std::int64_t>(c.size());
                job.overflow += c;
            }
            job.chunks.clear();
            job.streamEnded = true;
            if (settling_ == &job)
                progress_.notify_all();
        }
        wake_transfer(nullptr);
    }
    if (outcome == kRunning && !ended) {
        // The copy ended inside its stream: a fault of the copy, unless the answer was cut there.
        std::lock_guard lock(mutex_);
        job.status = BZ_UNEXPECTED_EOF;
        outcome = job.answerEnded ? kAbandoned : kBzError;
    }
    decoder.end_stream();
    return outcome;
}

// Decodes one chunk of a copy into its file, up to its stream's end; kRunning, or the failure.
int ParallelDecoder::decode_chunk_into(Job& job, FileDecoder& decoder, std::string& chunk, bool& ended)
{
    decoder.set_input(chunk.data(), static_cast<unsigned>(chunk.size()));
    while (decoder.input_left() > 0 && !ended) {
        std::size_t k = 0;
        const int status = decoder.decompress(k);
        if (status != BZ_OK && status != BZ_STREAM_END) {
            job.status = status;
            return kBzError;
        }
        ended = status == BZ_STREAM_END;
        std::size_t done = 0;
        if (const int error = decoder.write(k, done)) {
            job.error = error;
            job.written = done;
            job.asked = k;
            return kWriteFailed;
        }
    }
    return kRunning;
}

void ParallelDecoder::drop_chunks(Job& job)
{
    for (const auto& c : job.chunks)
        inFlight_ -= static_cast<std::int64_t>(c.size());
    job.chunks.clear();
}

namespace {

void release(std::int64_t& inFlight, std::string& bytes)
{
    inFlight -= static_cast<std::int64_t>(bytes.size());
    std::string().swap(bytes);
}

}  // namespace

void ParallelDecoder::decode_piece(Job& job, std::size_t index, Bzip2Memory& memory)
{
    std::unique_lock lock(mutex_);
    Piece& piece = job.pieces[index];
    if (job.abandoned || job.outcome != kRunning || piece.state != Piece::State::queued)
        return pump(job, lock);
    piece.busy = true;
    ++job.busyPieces;
    const Bzip2Block& block = piece.block;
    lock.unlock();
    std::string out;
    const int status = decode_block(block, out, memory);
    lock.lock();
    piece.busy = false;
    --job.busyPieces;
    // A piece joined into the one before it, or given up, while it was decoded: its result is
    // not needed.
    if (piece.state == Piece::State::skipped)
        release(inFlight_, piece.block.stream);
    if (piece.state == Piece::State::queued) {
        piece.status = status;
        piece.state = status == BZ_OK ? Piece::State::done : Piece::State::failed;
        inFlight_ += static_cast<std::int64_t>(out.size());
        piece.output = std::move(out);
    }
    pump(job, lock);
}

// Writes the decoded pieces that are next in order, joins a failed piece with the next one (it
// was cut at a magic that occurred by chance), and completes the copy after its last piece.
// Only one thread at a time does this for a copy; the others leave their piece for it.
void ParallelDecoder::pump(Job& job, std::unique_lock<std::mutex>& lock)
{
    if (!job.split || job.writerBusy || job.outcome != kRunning)
        return;
    job.writerBusy = true;
    while (job.outcome == kRunning && pump_step(job, lock)) {}
    job.writerBusy = false;
}

// One step of pump; false when the copy must wait for a worker, or has ended.
bool ParallelDecoder::pump_step(Job& job, std::unique_lock<std::mutex>& lock)
{
    if (job.abandoned || job.cutStatus != BZ_OK) {
        give_up(job);
        return false;
    }
    if (job.nextWrite == job.pieces.size()) {
        if (job.allCut && job.busyPieces == 0)
            complete(job, lock);
        return false;
    }
    Piece& p = job.pieces[job.nextWrite];
    switch (p.state) {
    case Piece::State::queued:
        return false;
    case Piece::State::skipped:
        ++job.nextWrite;
        return true;
    case Piece::State::failed:
        return rejoin(job, lock);
    case Piece::State::done:
        break;
    }
    return write_next(job, lock);
}

// The copy is abandoned or its stream is damaged: every piece is dropped, and once no worker
// holds one, the copy ends with what went wrong.
void ParallelDecoder::give_up(Job& job)
{
    for (Piece& p : job.pieces) {
        if (!p.busy)
            release(inFlight_, p.block.stream);
        release(inFlight_, p.output);
        p.state = Piece::State::skipped;
    }
    if (job.busyPieces > 0)
        return;  // the last worker to finish its piece comes back here
    job.out.Discard();
    if (job.opened)
        drop_open_temporary(job.out.TempPath());
    if (job.abandoned || (job.answerEnded && job.writeFailure == kRunning)) {
        finish(job, kAbandoned);
    } else if (job.writeFailure != kRunning) {
        finish(job, job.writeFailure);
    } else {
        job.status = job.cutStatus;
        finish(job, kBzError);
    }
}

// The piece next in order failed: joined with the piece after it, when a false start explains
// the failure. False when that piece has not arrived yet.
bool ParallelDecoder::rejoin(Job& job, std::unique_lock<std::mutex>& lock)
{
    Piece& p = job.pieces[job.nextWrite];
    std::size_t k = job.nextWrite + 1;
    while (k < job.pieces.size() && job.pieces[k].state == Piece::State::skipped)
        ++k;
    const bool noNext = k == job.pieces.size();
    if ((noNext && job.allCut) || p.joins >= kMaxJoins ||
        (!noNext && p.block.stream.size() + job.pieces[k].block.stream.size() > Bzip2BlockSplitter::kMaxBlockBytes)) {
        // No false start explains it: the block is damaged, as bzip2 itself finds.
        job.cutStatus = p.status;
        return true;
    }
    if (noNext)
        return false;  // the next piece has not arrived yet
    Piece& next = job.pieces[k];
    Bzip2Block joined = join_blocks(p.block, next.block);
    p.joins += next.joins + 1;
    next.state = Piece::State::skipped;
    if (!next.busy)
        release(inFlight_, next.block.stream);
    release(inFlight_, next.output);
    lock.unlock();
    // A false start is rare, and this may be any thread: memory of its own.
    std::string out;
    Bzip2Memory memory;
    const int status = decode_block(joined, out, memory);
    lock.lock();
    release(inFlight_, p.block.stream);
    release(inFlight_, p.output);
    inFlight_ += static_cast<std::int64_t>(joined.stream.size() + out.size());
    p.block = std::move(joined);
    p.output = std::move(out);
    p.status = status;
    p.state = status == BZ_OK ? Piece::State::done : Piece::State::failed;
    return true;
}

// Writes the decoded piece next in order. False when a failed write must wait for busy pieces.
bool ParallelDecoder::write_next(Job& job, std::unique_lock<std::mutex>& lock)
{
    Piece& p = job.pieces[job.nextWrite];
    std::string out = std::move(p.output);
    const std::uint32_t crc = p.block.crc;
    lock.unlock();
    const int failure = write_piece(job, out);
    lock.lock();
    inFlight_ -= static_cast<std::int64_t>(out.size());
    release(inFlight_, p.block.stream);
    if (failure != kRunning) {
        job.out.Discard();
        job.cutStatus = BZ_OK;
        job.abandoned = false;
        if (job.busyPieces == 0) {
            finish(job, failure);
            return false;
        }
        // Wait for the busy pieces: give up the rest as for a damaged stream, reporting this.
        job.writeFailure = failure;
        job.cutStatus = BZ_DATA_ERROR;
        return true;
    }
    job.combinedCrc = rotate_left(job.combinedCrc) ^ crc;
    ++job.nextWrite;
    wake_transfer(nullptr);
    work_.notify_all();  // room in the window, or a new piece to write next
    return true;
}

// Writes decoded bytes of a cut copy; kRunning, or the outcome of a failure.
int ParallelDecoder::write_piece(Job& job, const std::string& bytes)
{
    if (!job.opened) {
        if (const int error = create_open_temporary(job.out, job.target, job.executable)) {
            job.error = error;
            return kOpenFailed;
        }
        job.opened = true;
    }
    job.md5.Update(bytes.data(), bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += FileDecoder::kBufferSize) {
        const std::size_t size = std::min(FileDecoder::kBufferSize, bytes.size() - at);
        int error = 0;
        const std::size_t done = job.out.Write(bytes.data() + at, size, error);
        if (done != size) {
            job.error = error != 0 ? error : ENOSPC;
            job.written = done;
            job.asked = size;
            return kWriteFailed;
        }
    }
    return kRunning;
}

// The last piece of a cut copy is written: its combined CRC, its digest, its place.
void ParallelDecoder::complete(Job& job, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    int outcome;
    if (!job.opened && create_open_temporary(job.out, job.target, job.executable) == 0)
        job.opened = true;  // an empty file: a stream without blocks
    const std::string temp = job.out.TempPath();
    const std::string digest = job.md5.Final();
    if (!job.opened) {
        job.error = EIO;
        outcome = kOpenFailed;
    } else if (job.combinedCrc != job.storedCrc) {
        job.status = BZ_DATA_ERROR;
        outcome = kBzError;
    } else if (digest.size() != job.hash.size() || std::memcmp(digest.data(), job.hash.data(), digest.size()) != 0) {
        outcome = kDigestMismatch;
    } else if ((job.error = job.out.Commit()) != 0) {
        outcome = kCommitFailed;
    } else {
        outcome = kVerified;
    }
    if (outcome != kVerified)
        job.out.Discard();
    drop_open_temporary(temp);
    lock.lock();
    finish(job, outcome);
}
