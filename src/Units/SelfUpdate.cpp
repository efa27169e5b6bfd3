// Self-update: when the manifest publishes a build of the launcher whose digest differs from
// the running one, fetch it through the decoder, write a script that swaps the executables once
// this process has ended, start the script and ask the application to end.

#include "Units/SelfUpdate.h"
#include "Units/Decoder.h"
#include "Units/ParallelDecoder.h"
#include "Units/RunState.h"
#include "Units/Transfer.h"

#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/PrintableText.h"
#include "platform/core/Process.h"

#include <cstring>

void write_update_script(const std::string& path, const std::string& text)
{
    if (const platform::FileFailure failure = platform::WriteFreshFile(path, text, true))
        throw platform::Exception(failure.Describe(path));
}

void start_update_script(const std::string& path)
{
    platform::StartScriptDetached(path);
}

namespace {

// Fetches the build through the pass's decoder, as a list of one; true when it arrived whole
// and verified (as OWN.new when it has the running executable's name).
bool fetch_own_build(RunState& run, std::vector<File>& list)
{
    const File& own = list[0];
    const std::int64_t size = own.size;  // may be unknown (below 0)
    run.set_status(kStatusDownloading, own.path);
    run.push_notice();
    // An entry without a size would get no copy: the size is only a hint to the decoder, which
    // ends the copy where its stream ends.
    if (list[0].size <= 0)
        list[0].size = 1;
    run.pass.list = &list;
    run.pass.current = 0;
    run.pass.digestFailures = 0;
    run.totalToFetch = size;
    ParallelDecoder pool(run.settings.decodeWorkers);
    pool.limit_traffic(size);
    run.decodePool = &pool;
    run.prepare_transfer(run.handle, file_url(run.settings.address, own.path, run.view),
                         &ParallelDecoder::write_callback);
    run.meter.start(platform::PerformanceCounter());
    const bool fetched = run.perform_transfer(run.handle);
    const AnswerVerdict verdict = pool.end_answer(run, fetched);
    run.decodePool = nullptr;
    run.pass.list = nullptr;
    if (verdict.kind == AnswerVerdict::Kind::serverText)
        run.transfer.failureReason = platform::PrintableText(verdict.text, platform::kServerTextShown);
    else if (verdict.kind != AnswerVerdict::Kind::done)
        run.transfer.failureReason.clear();  // the decoder's box has said why
    return fetched && verdict.kind == AnswerVerdict::Kind::done && run.pass.current >= 1 &&
           run.pass.digestFailures == 0;
}

}  // namespace

SelfUpdateResult self_update(RunState& run, const File& own)
{
    const std::string executable = platform::ExecutablePath();
    Digest digest{};
    // An executable that cannot be read counts as different.
    if (file_md5(executable, digest, run.view) && digest == own.hash)
        return SelfUpdateResult::upToDate;

    std::vector<File> list{own, File()};
    auto fail = [&] {
        run.pass.current = 0;  // the box names the build
        run.pass.list = &list;
        run.report_transfer_failure();
        run.pass.list = nullptr;
        return SelfUpdateResult::failed;
    };
    if (!own_path_allowed(own.path)) {
        run.transfer.failureReason.clear();
        return fail();
    }
    if (!fetch_own_build(run, list))
        return fail();
    curl_easy_cleanup(run.handle);
    run.handle = nullptr;

    const std::string folder = run.launcher_folder();
    const std::string ownNative = to_native_path(own.path);
    const std::string newBuild = folder + ownNative + ".new";
    UpdateScript script;
    script.pid = platform::CurrentProcessId();
    script.executable = executable;
    script.ownPath = own.path;
    script.renameNew = platform::PathExists(newBuild);
    script.scriptPath = folder + kUpdateScriptName;
    script.folder = folder;
    // The build is started by the script: it must be executable whatever the server's copy was.
    platform::MakeExecutable(folder + ownNative + (script.renameNew ? ".new" : ""));
    write_update_script(script.scriptPath, update_script_text(script));
    start_update_script(script.scriptPath);

    platform::Terminate();
    return SelfUpdateResult::restarting;
}
