// Turning a complete reply into its lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// The lines of a decoded reply: the final LF CR removed, every LF CR pair (left to right) read
// as CR LF, then split at CR LF, a lone CR or a lone LF. A final line break adds no entry;
// an empty line is an empty entry. The lines are views into reply.
std::vector<std::string_view> SplitReplyLines(std::string_view reply);
// The same into lines, whose capacity is kept for the next reply.
void SplitReplyLines(std::string_view reply, std::vector<std::string_view>& lines);
// The same from breaks, the positions of every CR and LF in reply in ascending order (found as
// the reply arrived), without a search of its own.
void SplitReplyLines(std::string_view reply, std::span<const size_t> breaks,
                     std::vector<std::string_view>& lines);

}  // namespace kestrin
