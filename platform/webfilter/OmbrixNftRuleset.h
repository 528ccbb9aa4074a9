#pragma once
// The nftables text of the web filter. Everything in it is a number or a name
// this file checks, so no outside text can change a rule's meaning.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace ombrix::platform::webfilter {

// A cgroup v2 group as nftables names it: its path below /sys/fs/cgroup and
// its depth in the cgroup hierarchy.
struct OmbrixNftCgroup {
    std::string path;
    std::uint32_t level = 0;
};

// "ombrix_webfilter_<uid>": one table per session user, so that the brokers of
// two sessions never remove each other's.
std::string WebFilterTableName(uid_t user);

// True for a path of letters, digits, '_', '-', '.' and '/' parts, none of
// them "." or "..": what may stand inside the quotes of a rule.
bool IsPlainCgroupPath(const std::string& path);

// Replaces the user's table (if any) with one that rejects the user's TCP and
// UDP traffic to the ports, except from sockets made in the group. Nothing
// when the user is not a valid id or the group's path is not plain.
std::optional<std::string> BuildBlockRuleset(uid_t user, const std::set<std::uint16_t>& ports,
                                             const std::optional<OmbrixNftCgroup>& exceptions);

// Removes the user's table, whether there is one or not.
std::string BuildRemoveRuleset(uid_t user);

}  // namespace ombrix::platform::webfilter
