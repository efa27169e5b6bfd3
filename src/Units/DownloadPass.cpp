// The download pass: big files one by one from their own address, the rest in batches posted
// to download.php, every answer decoded by the decoder.

#include "Units/DownloadPass.h"
#include "Units/Decoder.h"
#include "Units/ParallelDecoder.h"
#include "Units/RunState.h"
#include "Units/Transfer.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace {

const char* const kEndedEarly = "The answer ended before every file had arrived";

// Status 3 after the failure box: the pass's one box.
bool fail_pass(RunState& run, const std::string& text)
{
    run.report_problem(text, "Unable to download...", platform::BoxIcon::Error);
    run.set_status(kStatusFailed);
    run.push_notice();
    return false;
}

// True when the answer carried every file up to `expected` (the decoder moves `current` on at
// the end of each file). An answer that ends cleanly but early must not count as delivered:
// the next request would then be decoded into the wrong files.
bool delivered_up_to(const RunState& run, std::size_t expected)
{
    return run.pass.current >= expected;
}

// Performs a prepared transfer of the pass and waits for the decoding of what it brought. True
// when the transfer ended well and the decoder's verdict is `done`; otherwise why it failed is
// in the transfer's failure reason (empty after a decoder's box).
bool perform_and_decode(RunState& run, CURL* handle, AnswerVerdict& verdict)
{
    const std::size_t first = run.pass.current;
    const std::int64_t amountBefore = run.meter.amount();
    const bool fetched = run.perform_transfer(handle);
    verdict = run.decodePool->end_answer(run, fetched);
    // The amount counts each delivered copy once: what came of the copies not delivered comes
    // again with the request sent from them.
    std::int64_t delivered = 0;
    for (std::size_t i = first; i < run.pass.current; ++i)
        delivered += (*run.pass.list)[i].size;
    run.meter.set_amount(amountBefore + delivered);
    switch (verdict.kind) {
    case AnswerVerdict::Kind::done:
        return fetched;
    case AnswerVerdict::Kind::serverText:
        run.transfer.failureReason = platform::PrintableText(verdict.text, platform::kServerTextShown);
        return false;
    case AnswerVerdict::Kind::tooMuchData:
        run.transfer.failureReason = "The server sent more than " + std::to_string(ParallelDecoder::kTrafficFactor) +
                                     " times what the update needs";
        return false;
    case AnswerVerdict::Kind::bzip2Error:
    case AnswerVerdict::Kind::copyFailed:
        break;
    }
    run.transfer.failureReason.clear();  // the decoder's box has said why
    return false;
}

bool fetch_single(RunState& run)
{
    const File& entry = (*run.pass.list)[run.pass.current];
    const std::size_t start = run.pass.current;
    CURL* handle = curl_easy_init();
    if (!handle)
        return fail_pass(run, entry.path);
    run.prepare_transfer(handle, file_url(run.settings.address, entry.path, run.view),
                         &ParallelDecoder::write_callback);
    AnswerVerdict verdict;
    const bool fetched = perform_and_decode(run, handle, verdict);
    curl_easy_cleanup(handle);
    const bool delivered = fetched && delivered_up_to(run, start + 1);
    if (fetched && !delivered)
        run.transfer.failureReason = kEndedEarly;
    if (!delivered)
        return fail_pass(run, run.with_failure_reason(shown_path(entry.path)));
    return true;
}

std::string missing_message(const std::string& message)
{
    // "Missing NAME.bz2" becomes the bare path. It is the server's text: shown short and
    // printable whatever it holds.
    if (message.compare(0, 7, "Missing") == 0 && message.size() >= 12)
        return platform::PrintableText(shown_path(std::string_view(message).substr(8, message.size() - 12)),
                                       platform::kServerTextShown);
    return platform::PrintableText(message, platform::kServerTextShown);
}

// The box of a failed batch. Only the server's "Missing" answer is about the spelling of a path;
// any other failure names the file it stopped at and why.
std::string batch_failure_text(const RunState& run, const AnswerVerdict& verdict)
{
    if (verdict.kind == AnswerVerdict::Kind::serverText && verdict.text.compare(0, 7, "Missing") == 0)
        return missing_message(verdict.text) + "\n" + run.str(kTextCaseHint);
    const File* entry = run.pass.current_entry();
    return run.with_failure_reason(entry ? shown_path(entry->path) : std::string());
}

bool fetch_batches(RunState& run)
{
    std::vector<File>& list = *run.pass.list;
    run.prepare_transfer(run.handle, run.settings.address + "download.php", &ParallelDecoder::write_callback);
    curl_easy_setopt(run.handle, CURLOPT_POST, 1L);

    std::string names;
    std::int64_t sum = 0;
    std::size_t count = 0;
    std::string lastFailed;
    bool lastFailedSet = false;
    const std::size_t n = list.size();
    std::size_t i = run.pass.current;
    while (i + 1 < n) {
        sum += list[i].size;
        ++count;
        names += to_utf8(list[i].path, run.view);
        names += ".bz2*";
        if (sum <= kBatchLimit && count < run.settings.batchNameLimit && i != n - 2) {
            ++i;
            continue;
        }
        names.pop_back();
        const std::string body = "files=" + percent_encode(compress_list(names));
        curl_easy_setopt(run.handle, CURLOPT_POSTFIELDS, body.c_str());
        AnswerVerdict verdict;
        const bool fetched = perform_and_decode(run, run.handle, verdict);
        sum = 0;
        count = 0;
        names.clear();
        if (fetched && delivered_up_to(run, i + 1)) {
            ++i;
            continue;
        }
        // A text instead of data at a file not failed before: send the batch again from there.
        const std::string& path = list[run.pass.current].path;
        if (verdict.kind == AnswerVerdict::Kind::serverText && (!lastFailedSet || path != lastFailed)) {
            lastFailed = path;
            lastFailedSet = true;
            i = run.pass.current;
            continue;
        }
        if (fetched)
            run.transfer.failureReason = kEndedEarly;
        return fail_pass(run, batch_failure_text(run, verdict));
    }
    return true;
}

}  // namespace

std::string compress_list(const std::string& text)
{
    unsigned int length = static_cast<unsigned int>(static_cast<double>(text.size()) * 1.01 + 1) + 600;
    std::string out(length, '\0');
    const int r = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()),
                                           static_cast<unsigned int>(text.size()), 9, 0, 0);
    PLATFORM_CHECK(r == BZ_OK);
    out.resize(length);
    return out;
}

bool create_folders(RunState& run, const std::vector<File>& list)
{
    std::set<std::string> folders;  // a folder sorts after its parents
    for (const File& f : list) {
        const auto end = f.path.find_last_of("\\:");
        if (end == std::string::npos)
            continue;
        const std::string folder = f.path.substr(0, end + 1);
        for (std::size_t p = folder.find('\\'); p != std::string::npos; p = folder.find('\\', p + 1))
            if (p > 0)
                folders.insert(folder.substr(0, p));
    }
    for (const std::string& folder : folders) {
        const std::string native = run.game_file(folder);
        if (platform::KindOfPath(native) == platform::PathKind::Folder)
            continue;
        if (const int error = platform::MakeFolder(native)) {
            run.report_problem(native + "\n" + platform::ErrorText(error), std::to_string(error),
                               platform::BoxIcon::None);
            return false;
        }
    }
    return true;
}

bool download_files(RunState& run, std::vector<File>& list)
{
    run.pass.digestFailures = 0;
    if (!create_folders(run, list)) {
        // Files below a folder that cannot be made cannot be written either: end the pass now.
        run.set_status(kStatusFailed);
        run.push_notice();
        return false;
    }
    if (list.empty()) {
        run.set_status(kStatusUpToDate);
        run.push_notice();
        return true;
    }

    std::error_code ec;
    const std::string targetFolder = run.launcher_folder() + to_native_path(folder_part(run.settings.runTarget));
    std::filesystem::create_directories(targetFolder, ec);
    if (ec)
        run.report_problem("Nie utworzono dla run_custom", "", platform::BoxIcon::Error);

    run.push_taskbar_progress(true);

    run.pass.list = &list;
    run.pass.current = 0;
    run.set_total_position(0);
    run.set_total_max(run.totalToFetch);
    run.push_notice();

    run.meter.start(platform::PerformanceCounter());

    ParallelDecoder pool(run.settings.decodeWorkers);
    pool.limit_traffic(run.totalToFetch);
    run.decodePool = &pool;
    bool ok = true;
    while (ok && run.pass.current + 1 < list.size() && list[run.pass.current].size > kBigFileThreshold)
        ok = fetch_single(run);
    if (ok)
        ok = fetch_batches(run);
    run.decodePool = nullptr;
    run.pass.list = nullptr;
    if (!ok)
        return false;

    // A file that failed its digest fails the pass: the next start fetches it again.
    const bool clean = run.pass.digestFailures == 0;
    run.set_status(clean ? kStatusReady : kStatusFailed);
    run.push_notice();
    return true;
}
