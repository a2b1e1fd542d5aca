// Date-time values (days since 1899-12-30, fraction = time of day) and DOS date-times.
#include "Torva.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>

namespace {

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int DaysInMonth(int Year, int Month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t Y, int M, int D) {
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t Yoe = Y - Era * 400;
    const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + Doe - 719468;
}

void CivilFromDays(int64_t Z, int& Year, int& Month, int& Day) {
    Z += 719468;
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t Doe = Z - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    Year = static_cast<int>(Yoe + Era * 400 + (Month <= 2));
}

constexpr int64_t EpochOffset =
    DaysFromCivil(1899, 12, 30);  // day 0 of the date-time value; constant, so usable during static initialisation

double EncodeDateChecked(int Year, int Month, int Day) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(Year, Month, Day) - EpochOffset);
}

double EncodeTimeChecked(int Hour, int Minute, int Second, int Millisecond) {
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || Millisecond < 0 ||
        Millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    return (((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + Millisecond) / MSecsPerDay;
}

}  // namespace

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Millisecond) {
    const double Date = EncodeDateChecked(Year, Month, Day);
    const double Time = EncodeTimeChecked(Hour, Minute, Second, Millisecond);
    // Before day 0 the fraction still counts forward from midnight: -1.25 is 29 Dec 1899, 06:00.
    return Date < 0 ? Date - Time : Date + Time;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second,
                    int& Millisecond) {
    // Values beyond the years 1..9999 are taken as the nearest of them, and a value that is
    // no number as day 0, so that the integer conversions below stay defined.
    constexpr double Lowest = static_cast<double>(DaysFromCivil(1, 1, 1) - EpochOffset);
    constexpr double Highest = static_cast<double>(DaysFromCivil(9999, 12, 31) - EpochOffset) + 0.99999999;
    if (std::isnan(Value)) Value = 0;
    Value = std::clamp(Value, Lowest - 0.99999999, Highest);
    double DayPart = std::trunc(Value);
    int64_t Ms = std::llround(std::fabs(Value - DayPart) * MSecsPerDay);
    if (Ms >= static_cast<int64_t>(MSecsPerDay)) {  // rounding reached the next midnight
        Ms -= static_cast<int64_t>(MSecsPerDay);
        DayPart += Value < 0 ? -1 : 1;
    }
    CivilFromDays(static_cast<int64_t>(DayPart) + EpochOffset, Year, Month, Day);
    Hour = static_cast<int>(Ms / 3600000);
    Minute = static_cast<int>(Ms / 60000 % 60);
    Second = static_cast<int>(Ms / 1000 % 60);
    Millisecond = static_cast<int>(Ms % 1000);
}

TDateTime DosToDateTime(uint32_t Value) {
    const uint32_t Date = Value >> 16;
    const uint32_t Time = Value & 0xFFFF;
    const double D = EncodeDateChecked(static_cast<int>(1980 + (Date >> 9)), static_cast<int>((Date >> 5) & 15),
                                       static_cast<int>(Date & 31));
    const double T = EncodeTimeChecked(static_cast<int>(Time >> 11), static_cast<int>((Time >> 5) & 63),
                                       static_cast<int>((Time & 31) * 2), 0);
    return D + T;
}

uint32_t DateTimeToDos(TDateTime Value) {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    if (Year < 1980 || Year > 2107) return 0;
    const uint32_t Date = static_cast<uint32_t>((Year - 1980) * 512 + Month * 32 + Day);
    const uint32_t Time = static_cast<uint32_t>(Hour * 2048 + Minute * 32 + Second / 2);
    return (Date << 16) | Time;
}

uint32_t DateTimeToDosClamped(TDateTime Value) {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    if (Year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
    if (Year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;  // 2107-12-31 23:59:58
    return DateTimeToDos(Value);
}

namespace {

std::optional<int64_t> MakeTime(std::tm Local) {
    Local.tm_isdst = -1;  // whatever the zone's rule was on that day
    const std::time_t Time = std::mktime(&Local);
    if (Time == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(Time);
}

// Whether Time shows as the wall clock time Hour:Minute:Second of Local's day.
bool ShowsAs(std::time_t Time, const std::tm& Local, int Hour, int Minute, int Second) {
    std::tm Shown{};
    if (!::localtime_r(&Time, &Shown)) return false;
    return Shown.tm_year == Local.tm_year && Shown.tm_mon == Local.tm_mon && Shown.tm_mday == Local.tm_mday &&
           Shown.tm_hour == Hour && Shown.tm_min == Minute && Shown.tm_sec == Second;
}

// The local hours converted so far. mktime reloads the time zone on every call (with TZ
// unset glibc stats /etc/localtime each time), and the entries of an archive span few
// hours: an hour whose wall clock runs evenly (its first and last second both show as
// themselves, so no change of the zone's offset falls inside it) converts every time in it
// by adding the minutes and seconds to its start. Hours with a change convert one by one.
struct THourCache {
    struct TSlot {
        int64_t Hour = -1;  // hours since year 0 of the local calendar; -1: empty
        int64_t Start = 0;  // the UTC time of the hour's first second
        bool Even = false;  // false: mktime for every time of this hour
    };
    std::string Zone;  // the TZ the slots were filled under
    bool ZoneSet = false;
    TSlot Slots[1024];

    void Follow(const char* Tz) {
        const bool Set = Tz != nullptr;
        if (Set == ZoneSet && (!Set || Zone == Tz)) return;
        ZoneSet = Set;
        Zone = Set ? Tz : "";
        for (TSlot& Slot : Slots) Slot = TSlot();
    }
};

}  // namespace

std::optional<int64_t> LocalDateTimeToUnixTime(TDateTime Value) {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    std::tm Local{};
    Local.tm_year = Year - 1900;
    Local.tm_mon = Month - 1;
    Local.tm_mday = Day;
    Local.tm_hour = Hour;
    Local.tm_min = Minute;
    Local.tm_sec = Second;
    // mktime reads and may reload the time zone, and the cache is shared: one thread at a time.
    static std::mutex TimeZone;
    static THourCache Cache;
    std::lock_guard<std::mutex> Guard(TimeZone);
    Cache.Follow(std::getenv("TZ"));
    const int64_t HourIndex = ((static_cast<int64_t>(Year) * 12 + (Month - 1)) * 31 + (Day - 1)) * 24 + Hour;
    THourCache::TSlot& Slot = Cache.Slots[static_cast<size_t>(HourIndex) % std::size(Cache.Slots)];
    if (Slot.Hour != HourIndex) {
        std::tm First = Local;
        First.tm_min = 0;
        First.tm_sec = 0;
        const std::optional<int64_t> Start = MakeTime(First);
        Slot.Hour = HourIndex;
        Slot.Start = Start.value_or(0);
        Slot.Even = Start && ShowsAs(static_cast<std::time_t>(*Start), Local, Hour, 0, 0) &&
                    ShowsAs(static_cast<std::time_t>(*Start + 3599), Local, Hour, 59, 59);
    }
    if (Slot.Even) return Slot.Start + Minute * 60 + Second;
    return MakeTime(Local);
}
