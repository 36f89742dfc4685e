// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLoadSave.h"

#include "DateTime.h"
#include "DateTimeText.h"
#include "Error.h"
#include "ReportOptions.h"
#include "SecretText.h"
#include "SettingsMessages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

namespace corvane {
namespace {

constexpr std::array<std::string_view, kSettingsValueCount> kValueNames = {
    "AuthorID", "LastEvent", "LastUpload", "EmailServer", "User",
    "Password", "EmailTo",   "EmailFrom",  "cc",          "NETBIOS-NS",
};

constexpr std::array<std::string_view, kReportOptionValueCount> kOptionNames = {
    "ReportSources",
    "ReportPorts",
    "MaskAddress",
    "LargestMail",
};

constexpr std::size_t kInstantSize = 8;
constexpr std::size_t kFlagSize = 4;

[[noreturn]] void Fail(std::string_view pattern, SettingsValue value)
{
    throw Error(FormatMessage(pattern, SettingsValueName(value)));
}

bool IsText(ValueType type)
{
    return type == ValueType::String || type == ValueType::ExpandString;
}

/// A stored text ends at its first NUL byte (the terminator, or one the data carries inside).
std::string TextOf(const std::vector<std::uint8_t>& data)
{
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

/// The data of a REG_SZ value: the text's bytes and one NUL.
std::vector<std::uint8_t> TextData(std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

std::vector<std::uint8_t> InstantData(TDateTime value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> data(kInstantSize);
    for (std::size_t i = 0; i < kInstantSize; ++i)
        data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return data;
}

TDateTime InstantOf(const std::vector<std::uint8_t>& data)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kInstantSize; ++i)
        bits |= std::uint64_t{data[i]} << (8 * i);
    return std::bit_cast<TDateTime>(bits);
}

std::vector<std::uint8_t> FlagData(bool checked)
{
    return {checked ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 0};
}

/// Reads a value whose size is known from Query, failing with the registry's messages.
ReadResult ReadWhole(SettingsKey& key, SettingsValue value, const ValueInfo& info)
{
    ReadResult result = key.Read(SettingsValueName(value), info.size);
    if (result.status != ReadStatus::Ok)
        Fail(messages::kFailedToGetData, value);
    return result;
}

std::string ReadText(SettingsKey& key, SettingsValue value, const ValueInfo& info)
{
    const ReadResult result = ReadWhole(key, value, info);
    if (!IsText(result.type))
        Fail(messages::kInvalidDataType, value);
    return TextOf(result.data);
}

/// Reads a value of a fixed size and type: larger data cannot be fetched at all, anything else
/// of the wrong type or size is not ours.
std::vector<std::uint8_t> ReadFixed(SettingsKey& key, SettingsValue value, ValueType type, std::size_t size)
{
    ReadResult result = key.Read(SettingsValueName(value), size);
    if (result.status != ReadStatus::Ok)
        Fail(messages::kFailedToGetData, value);
    if (result.type != type || result.size != size || result.data.size() != size)
        Fail(messages::kInvalidDataType, value);
    return std::move(result.data);
}

/// Reads a flag: a REG_DWORD of any size is a number (missing high bytes count as zero, bytes
/// past the fourth are passed over), as the type alone decides. Another type longer than the
/// 4-byte buffer cannot be fetched at all; a shorter one is not ours.
bool ReadFlag(SettingsKey& key, SettingsValue value, const ValueInfo& info)
{
    if (info.type != ValueType::Dword) {
        Fail(info.size > kFlagSize ? messages::kFailedToGetData : messages::kInvalidDataType, value);
    }
    const ReadResult result = ReadWhole(key, value, info);
    if (result.type != ValueType::Dword)
        Fail(messages::kInvalidDataType, value);
    return std::any_of(result.data.begin(), result.data.begin() + std::min(result.data.size(), kFlagSize),
                       [](std::uint8_t byte) { return byte != 0; });
}

/// Wipes a read value's bytes on every path (a password, plain or protected).
class DataWiper
{
public:
    explicit DataWiper(std::vector<std::uint8_t>& data) : m_data(data) {}
    ~DataWiper() { WipeBytes(m_data.data(), m_data.size()); }
    DataWiper(const DataWiper&) = delete;
    DataWiper& operator=(const DataWiper&) = delete;

private:
    std::vector<std::uint8_t>& m_data;
};

/// Puts a password into the box's field: copied into the field's own buffer (wiped first, so a
/// buffer it gives back holds nothing), then the source wiped. Moving it would leave a short
/// text's bytes behind in the source's inline buffer.
void SetPassword(SettingsFields& fields, std::string& plain)
{
    TextWiper wiper(plain);
    WipeText(fields.password);
    fields.password.assign(plain);
}

/// Whether a stored instant is one a label shows: not 0, negative or not-a-number, and within
/// the calendar.
bool IsShownInstant(TDateTime value)
{
    static const TDateTime kLatest = EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999);
    return value > 0 && std::isfinite(value) && value <= kLatest;
}

/// The label text of a stored instant: empty for an instant no label shows.
std::string InstantLabel(TDateTime value, const RegionalSettings& regional)
{
    if (!IsShownInstant(value))
        return {};
    return FormatDisplayDateTime(value, regional);
}

/// Whether the store holds a newer Last Event than the label, to the millisecond a label shows.
/// An empty label is older than any instant. Throws Error when the label does not convert.
bool StoredEventIsNewer(SettingsKey& key, const std::string& label, const RegionalSettings& regional)
{
    const ReadResult stored = key.Read(SettingsValueName(SettingsValue::LastEvent), kInstantSize);
    if (stored.status != ReadStatus::Ok || stored.type != ValueType::Binary ||
        stored.data.size() != kInstantSize)
        return false;
    const TDateTime storedInstant = InstantOf(stored.data);
    if (!IsShownInstant(storedInstant))
        return false;
    if (label.empty())
        return true;
    const TDateTime shown = ReadDisplayDateTime(label, regional);
    return std::llround(storedInstant * kMillisecondsPerDay) > std::llround(shown * kMillisecondsPerDay);
}

/// The text field of a value (not for the two flags).
template <class Fields> auto& FieldText(Fields& fields, SettingsValue value)
{
    switch (value) {
    case SettingsValue::AuthorId:
        return fields.authorId;
    case SettingsValue::LastEvent:
        return fields.lastEvent;
    case SettingsValue::LastUpload:
        return fields.lastUpload;
    case SettingsValue::EmailServer:
        return fields.emailServer;
    case SettingsValue::User:
        return fields.user;
    case SettingsValue::Password:
        return fields.password;
    case SettingsValue::EmailTo:
        return fields.emailTo;
    case SettingsValue::EmailFrom:
        return fields.emailFrom;
    case SettingsValue::Cc:
    case SettingsValue::NetbiosNs:
        break;
    }
    throw std::logic_error("not a text value");
}

bool SameField(const SettingsFields& a, const SettingsFields& b, SettingsValue value)
{
    switch (value) {
    case SettingsValue::Cc:
        return a.cc == b.cc;
    case SettingsValue::NetbiosNs:
        return a.toss137 == b.toss137;
    case SettingsValue::AuthorId:
    case SettingsValue::LastEvent:
    case SettingsValue::LastUpload:
    case SettingsValue::EmailServer:
    case SettingsValue::User:
    case SettingsValue::Password:
    case SettingsValue::EmailTo:
    case SettingsValue::EmailFrom:
        break;
    }
    return FieldText(a, value) == FieldText(b, value);
}

void LoadValue(SettingsKey& key, SecretProtector& protector, const RegionalSettings& regional,
               SettingsFields& fields, SettingsValue value, LoadOutcome& outcome)
{
    const std::optional<ValueInfo> info = key.Query(SettingsValueName(value));
    if (!info)
        return;
    switch (value) {
    case SettingsValue::AuthorId:
    case SettingsValue::EmailServer:
    case SettingsValue::User:
    case SettingsValue::EmailTo:
    case SettingsValue::EmailFrom:
        FieldText(fields, value) = ReadText(key, value, *info);
        return;
    case SettingsValue::LastEvent:
    case SettingsValue::LastUpload:
        FieldText(fields, value) =
            InstantLabel(InstantOf(ReadFixed(key, value, ValueType::Binary, kInstantSize)), regional);
        return;
    case SettingsValue::Password: {
        ReadResult result = ReadWhole(key, value, *info);
        DataWiper wiper(result.data);
        if (IsText(result.type)) {
            std::string plain = TextOf(result.data);
            SetPassword(fields, plain);
        } else if (result.type == ValueType::Binary) {
            try {
                std::string plain = protector.Unprotect(result.data);
                SetPassword(fields, plain);
            } catch (const Error& e) {
                // Another account's or a lost key's password: the user types it again, and the
                // stored one stays until then.
                outcome.passwordUnreadable = true;
                outcome.messages.push_back(
                    "The stored password cannot be read: " + std::string(e.what()) +
                    ". Type it again; the stored one is kept until a new one is typed.");
            }
        } else {
            Fail(messages::kInvalidDataType, value);
        }
        return;
    }
    case SettingsValue::Cc:
        fields.cc = ReadFlag(key, value, *info);
        return;
    case SettingsValue::NetbiosNs:
        fields.toss137 = ReadFlag(key, value, *info);
        return;
    }
}

/// Writes one value, or nothing where the rules leave the stored one as it is; the password in
/// the protected form given. Returns what it wrote; throws Error when the value cannot be
/// converted or stored.
std::optional<StoredState> SaveValue(SettingsKey& key, const std::vector<std::uint8_t>& protectedPassword,
                                     const RegionalSettings& regional, const SettingsFields& fields,
                                     SettingsValue value)
{
    const std::string_view name = SettingsValueName(value);
    auto write = [&](ValueType type, std::vector<std::uint8_t> data) -> std::optional<StoredState> {
        key.Write(name, type, data);
        StoredState wrote;
        wrote.present = true;
        wrote.readable = true;
        wrote.type = type;
        wrote.data = std::move(data);
        return wrote;
    };
    switch (value) {
    case SettingsValue::AuthorId:
        // An emptied box keeps the stored ID; a text of blanks alone is not empty.
        if (fields.authorId.empty())
            return std::nullopt;
        return write(ValueType::String, TextData(fields.authorId));
    case SettingsValue::LastEvent:
    case SettingsValue::LastUpload: {
        const std::string& label = value == SettingsValue::LastEvent ? fields.lastEvent : fields.lastUpload;
        if (label.empty())
            return std::nullopt;
        return write(ValueType::Binary, InstantData(ReadDisplayDateTime(label, regional)));
    }
    case SettingsValue::EmailServer:
        return write(ValueType::String, TextData(TrimControlAndBlank(fields.emailServer)));
    case SettingsValue::User:
        return write(ValueType::String, TextData(fields.user));
    case SettingsValue::Password:
        return write(ValueType::Binary, protectedPassword);
    case SettingsValue::EmailTo:
        return write(ValueType::String, TextData(TrimControlAndBlank(fields.emailTo)));
    case SettingsValue::EmailFrom:
        return write(ValueType::String, TextData(TrimControlAndBlank(fields.emailFrom)));
    case SettingsValue::Cc:
        return write(ValueType::Dword, FlagData(fields.cc));
    case SettingsValue::NetbiosNs:
        return write(ValueType::Dword, FlagData(fields.toss137));
    }
    return std::nullopt;
}

/// A value as the store holds it now.
StoredState StateOf(SettingsKey& key, std::string_view name)
{
    StoredState state;
    const std::optional<ValueInfo> info = key.Query(name);
    if (!info)
        return state;
    state.present = true;
    ReadResult result = key.Read(name, info->size);
    state.type = result.type;
    if (result.status == ReadStatus::Ok) {
        state.readable = true;
        state.data = std::move(result.data);
    }
    return state;
}

/// Whether the last load never read a value: it stopped before it, or the password could not be
/// unprotected.
bool NeverRead(const LoadOutcome& load, SettingsValue value)
{
    return static_cast<std::size_t>(value) > load.stoppedAt ||
           (value == SettingsValue::Password && load.passwordUnreadable);
}

/// A value that the last load never read is left as stored while its field holds what the load
/// left there: writing it would replace a setting the user never saw by an empty box. Once the
/// store holds what this run wrote there, the value is the user's and the field is written.
bool KeepStored(SettingsKey& key, const SettingsFields& fields, SettingsValue value,
                const LoadOutcome* previousLoad)
{
    if (!previousLoad || !NeverRead(*previousLoad, value) || !SameField(fields, previousLoad->loaded, value))
        return false;
    const std::optional<StoredState>& written = previousLoad->written[static_cast<std::size_t>(value)];
    return !written || StateOf(key, SettingsValueName(value)) != *written;
}

/// A pattern's "%s" replaced by the arguments in turn; an argument's own "%s" stays as it is.
std::string FormatWith(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    auto argument = arguments.begin();
    std::size_t from = 0;
    for (std::size_t at = pattern.find("%s"); at != std::string_view::npos && argument != arguments.end();
         at = pattern.find("%s", from)) {
        result.append(pattern.substr(from, at - from));
        result.append(*argument++);
        from = at + 2;
    }
    result.append(pattern.substr(from));
    return result;
}

std::uint32_t NumberOf(const std::vector<std::uint8_t>& data)
{
    return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

std::vector<std::uint8_t> NumberData(std::uint32_t number)
{
    return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

/// Whether the options can use a stored Report Options value.
struct StoredOption
{
    enum class State { Missing, Usable, Damaged } state = State::Missing;
    /// Why a damaged value cannot be used.
    std::string reason;
};

/// Judges one stored Report Options value and, when it is usable, puts it into `options`;
/// anything else leaves `options` as it is. The options' own check decides which texts and
/// numbers are usable, so that what the dialog refuses is never taken from the store either.
/// Does not fail.
StoredOption JudgeOption(ReportOptionValue value, const StoredState& stored, ReportOptions& options)
{
    StoredOption judged;
    if (!stored.present)
        return judged;
    judged.state = StoredOption::State::Damaged;
    if (!stored.readable) {
        judged.reason = messages::kDamagedUnreadable;
        return judged;
    }

    // Only this value is set in the probe, so every refusal is this value's.
    ReportOptions probe;
    std::string number;
    switch (value) {
    case ReportOptionValue::ReportSources:
    case ReportOptionValue::ReportPorts:
        if (!IsText(stored.type)) {
            judged.reason = messages::kDamagedNotText;
            return judged;
        }
        (value == ReportOptionValue::ReportSources ? probe.sources : probe.ports) = TextOf(stored.data);
        break;
    case ReportOptionValue::MaskAddress:
    case ReportOptionValue::LargestMail:
        if (stored.type != ValueType::Dword || stored.data.size() != kFlagSize) {
            judged.reason = messages::kDamagedNotNumber;
            return judged;
        }
        if (value == ReportOptionValue::MaskAddress) {
            probe.maskAddress = NumberOf(stored.data) != 0;
        } else {
            const std::uint32_t mib = NumberOf(stored.data);
            number = std::to_string(mib);
            probe.largestMailMiB =
                static_cast<int>(std::min<std::uint32_t>(mib, std::numeric_limits<int>::max()));
        }
        break;
    }
    const std::vector<std::string> problems = CheckReportOptions(probe);
    if (!problems.empty()) {
        if (!number.empty())
            judged.reason = FormatWith(messages::kDamagedNumber, {problems.front(), number});
        else if (problems.size() > 1)
            judged.reason = FormatWith(messages::kDamagedMoreEntries,
                                       {problems.front(), std::to_string(problems.size() - 1)});
        else
            judged.reason = problems.front();
        return judged;
    }
    judged.state = StoredOption::State::Usable;
    switch (value) {
    case ReportOptionValue::ReportSources:
        options.sources = std::move(probe.sources);
        break;
    case ReportOptionValue::ReportPorts:
        options.ports = std::move(probe.ports);
        break;
    case ReportOptionValue::MaskAddress:
        options.maskAddress = probe.maskAddress;
        break;
    case ReportOptionValue::LargestMail:
        options.largestMailMiB = probe.largestMailMiB;
        break;
    }
    return judged;
}

bool IsDamaged(ReportOptionValue value, const StoredState& stored)
{
    ReportOptions ignored;
    return JudgeOption(value, stored, ignored).state == StoredOption::State::Damaged;
}

bool SameOption(const ReportOptions& a, const ReportOptions& b, ReportOptionValue value)
{
    switch (value) {
    case ReportOptionValue::ReportSources:
        return a.sources == b.sources;
    case ReportOptionValue::ReportPorts:
        return a.ports == b.ports;
    case ReportOptionValue::MaskAddress:
        return a.maskAddress == b.maskAddress;
    case ReportOptionValue::LargestMail:
        return a.largestMailMiB == b.largestMailMiB;
    }
    return false;
}

/// A Report Options value is left as stored while its option holds what the last load left
/// there and the load never read it (it stopped before; as with the ten values, until the store
/// holds what this run wrote there), or found it damaged and the store still holds damaged data
/// (the bytes the load saw are not parsed again): the user has not replaced what they had. Asking
/// the store rather than the load alone lets a later save of the same run write an option that
/// the user changed and then changed back.
bool KeepStoredOption(const StoredState& stored, const SettingsFields& fields, ReportOptionValue value,
                      const LoadOutcome* previousLoad)
{
    if (!previousLoad || !SameOption(fields.reportOptions, previousLoad->loaded.reportOptions, value))
        return false;
    const auto index = static_cast<std::size_t>(value);
    if (previousLoad->stoppedAt < kSettingsValueCount) {
        const std::optional<StoredState>& written = previousLoad->writtenOptions[index];
        return !written || stored != *written;
    }
    if (!previousLoad->damaged[index])
        return false;
    const std::optional<StoredState>& seen = previousLoad->damagedData[index];
    return (seen && stored == *seen) || IsDamaged(value, stored);
}

/// The type and bytes an option is stored as.
std::pair<ValueType, std::vector<std::uint8_t>> OptionData(const ReportOptions& options,
                                                           ReportOptionValue value)
{
    switch (value) {
    case ReportOptionValue::ReportSources:
        return {ValueType::String, TextData(options.sources)};
    case ReportOptionValue::ReportPorts:
        return {ValueType::String, TextData(options.ports)};
    case ReportOptionValue::MaskAddress:
        return {ValueType::Dword, FlagData(options.maskAddress)};
    case ReportOptionValue::LargestMail:
        return {ValueType::Dword, NumberData(static_cast<std::uint32_t>(options.largestMailMiB))};
    }
    return {};
}

/// Writes one Report Options value unless the store holds it already (so a stored option is
/// parsed only when it changes); a damaged stored one is first copied to its ".damaged" name, so
/// that nothing the user had is lost. Returns what it wrote. Throws Error when the store refuses
/// either write.
std::optional<StoredState> SaveOption(SettingsKey& key, const StoredState& stored,
                                      const ReportOptions& options, ReportOptionValue value)
{
    const std::string_view name = ReportOptionValueName(value);
    auto [type, data] = OptionData(options, value);
    if (stored.readable && stored.type == type && stored.data == data)
        return std::nullopt;
    if (stored.readable && IsDamaged(value, stored))
        key.Write(DamagedValueName(name), stored.type, stored.data);
    key.Write(name, type, data);
    StoredState wrote;
    wrote.present = true;
    wrote.readable = true;
    wrote.type = type;
    wrote.data = std::move(data);
    return wrote;
}

} // namespace

StoredState::~StoredState()
{
    WipeBytes(data.data(), data.size());
}

std::string_view SettingsValueName(SettingsValue value)
{
    return kValueNames.at(static_cast<std::size_t>(value));
}

std::string_view ReportOptionValueName(ReportOptionValue value)
{
    return kOptionNames.at(static_cast<std::size_t>(value));
}

std::string DamagedValueName(std::string_view name)
{
    return std::string(name) + ".damaged";
}

std::string TrimControlAndBlank(std::string_view text)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isBlank).base();
    return std::string(first, last);
}

LoadOutcome LoadSettings(SettingsStore& store, SecretProtector& protector, const RegionalSettings& regional,
                         SettingsFields& fields)
{
    LoadOutcome outcome;
    std::unique_ptr<SettingsKey> key;
    try {
        key = store.OpenOrCreate();
    } catch (const Error& e) {
        outcome.messages.emplace_back(e.what());
    }
    if (!key) {
        outcome.loaded = fields;
        return outcome;
    }
    outcome.opened = true;
    // While the person is at the screen, before the window shows: the save at the end asks nobody.
    protector.Prepare();
    if (auto problem = key->OpenProblem())
        outcome.messages.push_back(std::move(*problem));
    for (std::size_t i = 0; i < kSettingsValueCount; ++i) {
        try {
            LoadValue(*key, protector, regional, fields, static_cast<SettingsValue>(i), outcome);
        } catch (const Error& e) {
            outcome.stoppedAt = i;
            outcome.messages.emplace_back(e.what());
            break;
        }
    }
    // A damaged option costs that option alone: the user is told, and the rest loads. Each
    // stored option is parsed once here; the save compares bytes rather than parse it again.
    for (std::size_t i = 0; i < kReportOptionValueCount && outcome.stoppedAt == kSettingsValueCount; ++i) {
        const auto value = static_cast<ReportOptionValue>(i);
        StoredState stored = StateOf(*key, ReportOptionValueName(value));
        const StoredOption judged = JudgeOption(value, stored, fields.reportOptions);
        if (judged.state != StoredOption::State::Damaged)
            continue;
        outcome.damaged[i] = true;
        outcome.damagedData[i] = std::move(stored);
        const std::string_view name = ReportOptionValueName(value);
        outcome.messages.push_back(
            FormatWith(messages::kDamagedReportOption, {name, judged.reason, DamagedValueName(name)}));
    }
    // Nothing was written, so closing has nothing to commit and nothing to fail.
    try {
        key->Close();
    } catch (const Error&) {
    }
    outcome.loaded = fields;
    // The save compares the password with the loaded one only when the load never read it; a
    // password it read is not kept twice.
    if (outcome.stoppedAt > static_cast<std::size_t>(SettingsValue::Password) && !outcome.passwordUnreadable)
        WipeText(outcome.loaded.password);
    return outcome;
}

std::vector<std::string> SaveSettings(SettingsStore& store, SecretProtector& protector,
                                      const RegionalSettings& regional, const SettingsFields& fields,
                                      LoadOutcome* previousLoad)
{
    std::vector<std::string> failures;
    std::unique_ptr<SettingsKey> key;
    try {
        key = store.OpenOrCreate();
    } catch (const Error& e) {
        failures.emplace_back(e.what());
    }
    if (!key)
        return failures;
    std::optional<std::string_view> firstWritten;
    bool stopped = false;
    std::vector<std::uint8_t> protectedPassword;
    // What this save wrote, recorded for the next save once it is stored.
    std::array<std::optional<StoredState>, kSettingsValueCount> wroteValues;
    std::array<std::optional<StoredState>, kReportOptionValueCount> wroteOptions;
    bool keepInstants = false;
    for (std::size_t i = 0; i < kSettingsValueCount && !stopped; ++i) {
        const auto value = static_cast<SettingsValue>(i);
        if (KeepStored(*key, fields, value, previousLoad))
            continue;
        if (value == SettingsValue::LastEvent) {
            try {
                keepInstants = StoredEventIsNewer(*key, fields.lastEvent, regional);
            } catch (const Error& e) {
                failures.emplace_back(e.what());
                stopped = true;
                break;
            }
        }
        // Another running copy reported newer events: its Last Event and Last Upload stay.
        if (keepInstants && (value == SettingsValue::LastEvent || value == SettingsValue::LastUpload))
            continue;
        if (value == SettingsValue::Password) {
            try {
                protectedPassword = protector.Protect(fields.password);
            } catch (const Error& e) {
                // The refused value and the reason, shown apart.
                failures.push_back(FormatMessage(messages::kFailedToSetData, SettingsValueName(value)));
                failures.emplace_back(e.what());
                stopped = true;
                break;
            }
        }
        try {
            if (std::optional<StoredState> wrote =
                    SaveValue(*key, protectedPassword, regional, fields, value)) {
                if (!firstWritten)
                    firstWritten = SettingsValueName(value);
                wroteValues[i] = std::move(wrote);
            }
        } catch (const Error& e) {
            failures.emplace_back(e.what());
            stopped = true;
        }
    }
    for (std::size_t i = 0; i < kReportOptionValueCount && !stopped; ++i) {
        const auto value = static_cast<ReportOptionValue>(i);
        try {
            const StoredState stored = StateOf(*key, ReportOptionValueName(value));
            if (KeepStoredOption(stored, fields, value, previousLoad))
                continue;
            if (std::optional<StoredState> wrote = SaveOption(*key, stored, fields.reportOptions, value)) {
                if (!firstWritten)
                    firstWritten = ReportOptionValueName(value);
                wroteOptions[i] = std::move(wrote);
            }
        } catch (const Error& e) {
            failures.emplace_back(e.what());
            stopped = true;
        }
    }
    // A store that commits at close loses every write of this save when that fails: the first
    // of them is the first value not stored.
    try {
        key->Close();
    } catch (const Error& e) {
        if (firstWritten)
            failures.push_back(FormatMessage(messages::kFailedToSetData, *firstWritten));
        failures.emplace_back(e.what());
        return failures;
    }
    if (previousLoad) {
        for (std::size_t i = 0; i < kSettingsValueCount; ++i)
            if (wroteValues[i])
                previousLoad->written[i] = std::move(wroteValues[i]);
        for (std::size_t i = 0; i < kReportOptionValueCount; ++i)
            if (wroteOptions[i])
                previousLoad->writtenOptions[i] = std::move(wroteOptions[i]);
    }
    return failures;
}

} // namespace corvane
