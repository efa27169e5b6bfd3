/*
 * Sends and receives newline-ended lines over the owned socket. Each call works out one deadline
 * at its start, so every poll in a call's loop shares what is left of a single limit. Receive
 * keeps bytes past the last line in pending_, so it handles both a line split over several reads
 * and several lines in one read. Later calls hand out buffered lines before polling again.
 */
#include "support/LineChannel.h"

#include <algorithm>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for Poll; -1 for no deadline.
int Left(std::optional<Clock::time_point> deadline)
{
    if (!deadline)
        return -1;
    // Example: a deadline 5 ms in the past gives -5, clamped to 0 below, so Poll returns at once
    // instead of treating the value as -1, which means wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::optional<Clock::time_point> Deadline(std::chrono::milliseconds limit)
{
    // A zero limit is not "no limit": it gives a deadline of now, so each poll waits 0 ms.
    if (limit.count() < 0)
        return std::nullopt;
    return Clock::now() + limit;
}

}  // namespace

bool LineChannel::Send(const std::string& line, std::chrono::milliseconds limit)
{
    const std::string bytes = line + "\n";
    const auto deadline = Deadline(limit);
    for (std::size_t done = 0; done < bytes.size();) {
        sockets::Waiting list[1] = {{socket_, sockets::kWritable}};
        // A timeout (0) or a poll error ends the send with false; bytes already written stay sent.
        if (sockets::Poll(list, 1, Left(deadline)) <= 0)
            return false;
        const long n = sockets::Send(socket_, bytes.data() + done, bytes.size() - done);
        if (n == sockets::kFailed)
            return false;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> LineChannel::Receive(std::chrono::milliseconds limit, sockets::Socket wake)
{
    const auto deadline = Deadline(limit);
    for (;;) {
        // Buffered lines come first, so a line already received returns even when the deadline has
        // passed.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        sockets::Waiting list[2] = {{socket_, sockets::kReadable}, {wake, sockets::kReadable}};
        // A readable wake socket ends the wait with nothing, even when the channel socket is
        // readable too.
        if (sockets::Poll(list, wake == sockets::kNone ? 1 : 2, Left(deadline)) <= 0 || list[1].ready)
            return std::nullopt;
        char buffer[4096];
        const long n = sockets::Receive(socket_, buffer, sizeof buffer);
        // When the peer ends, a partial line still in pending_ is not returned.
        if (n == 0 || n == sockets::kFailed)
            return std::nullopt;
        if (n > 0)
            pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace testsupport
