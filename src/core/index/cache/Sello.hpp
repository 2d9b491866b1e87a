#pragma once
// A 64-bit hash of bytes: the cache's check of its own file and of the part of
// the history already folded. Not a defence against someone who can write
// those files; a guard against changes and damage.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessary::cache {

std::uint64_t hashDe(std::string_view bytes, std::uint64_t semilla = 0);

// The history's bytes before `hasta` that are compared: its first 4 KiB and
// the 64 KiB just before `hasta`, read from the open file. Absent when they
// cannot be read whole.
std::optional<std::uint64_t> selloDeHistory(int fd, std::int64_t hasta);

} // namespace tessary::cache
