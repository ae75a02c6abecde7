#pragma once
// The offsets of a time zone from UTC over time, read from the zone's compiled tz database
// file (TZif), so that a timestamp can be shown as the wall-clock time of its zone.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brisk::xml {

class TimeZone {
public:
    // A zone that is always `offset_seconds` east of UTC.
    static TimeZone fixed(int32_t offset_seconds);
    // A fixed offset written as Arrow allows it in place of a zone name: "+05:30", "-0800",
    // "+01"; none for any other text.
    static std::optional<TimeZone> from_offset_text(std::string_view text);
    // The zone described by the bytes of a TZif file (versions 1 to 4); none when they are
    // not one. Offsets after the file's last transition follow its closing rule, expanded up
    // to the last year a sheet holds.
    static std::optional<TimeZone> from_tzif(std::string_view bytes);

    // Seconds east of UTC at the UTC moment `utc_seconds` (since 1970-01-01).
    int32_t offset_at(int64_t utc_seconds) const;

private:
    int32_t initial_offset_ = 0;        // before the first transition
    std::vector<int64_t> transitions_;  // UTC seconds, ascending
    std::vector<int32_t> offsets_;      // the offset from each transition on
};

}  // namespace brisk::xml
