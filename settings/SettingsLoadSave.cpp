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

/// The label text of a stored instant: empty for 0, negative and not-a-number values, and for
/// values no calendar date can show.
std::string InstantLabel(TDateTime value, const RegionalSettings& regional)
{
    static const TDateTime kLatest = EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999);
    if (!(value > 0) || !std::isfinite(value) || value > kLatest)
        return {};
    return FormatDisplayDateTime(value, regional);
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
/// the protected form given. Returns whether it wrote; throws Error when the value cannot be
/// converted or stored.
bool SaveValue(SettingsKey& key, const std::vector<std::uint8_t>& protectedPassword,
               const RegionalSettings& regional, const SettingsFields& fields, SettingsValue value)
{
    const std::string_view name = SettingsValueName(value);
    auto write = [&](ValueType type, const std::vector<std::uint8_t>& data) {
        key.Write(name, type, data);
        return true;
    };
    switch (value) {
    case SettingsValue::AuthorId:
        // An emptied box keeps the stored ID; a text of blanks alone is not empty.
        if (fields.authorId.empty())
            return false;
        return write(ValueType::String, TextData(fields.authorId));
    case SettingsValue::LastEvent:
    case SettingsValue::LastUpload: {
        const std::string& label = value == SettingsValue::LastEvent ? fields.lastEvent : fields.lastUpload;
        if (label.empty())
            return false;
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
    return false;
}

/// A value that the last load never read is left as stored while its field holds what the load
/// left there: writing it would replace a setting the user never saw by an empty box.
bool KeepStored(const SettingsFields& fields, SettingsValue value, const LoadOutcome* previousLoad)
{
    if (!previousLoad)
        return false;
    if (SameField(fields, previousLoad->loaded, value)) {
        if (static_cast<std::size_t>(value) > previousLoad->stoppedAt)
            return true;
        if (value == SettingsValue::Password && previousLoad->passwordUnreadable)
            return true;
    }
    return false;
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

/// A stored Report Options value as the store holds it, and whether the options can use it.
struct StoredOption
{
    enum class State { Missing, Usable, Damaged } state = State::Missing;
    /// The stored bytes could be read (a damaged value that could not is not copied aside).
    bool readable = false;
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;
    /// Why a damaged value cannot be used.
    std::string reason;
};

/// Reads one Report Options value and, when it is usable, puts it into `options`; anything else
/// leaves `options` as it is. The options' own check decides which texts and numbers are usable,
/// so that what the dialog refuses is never taken from the store either. Does not fail.
StoredOption ReadOption(SettingsKey& key, ReportOptionValue value, ReportOptions& options)
{
    StoredOption stored;
    const std::string_view name = ReportOptionValueName(value);
    const std::optional<ValueInfo> info = key.Query(name);
    if (!info)
        return stored;
    stored.state = StoredOption::State::Damaged;
    ReadResult result = key.Read(name, info->size);
    if (result.status != ReadStatus::Ok) {
        stored.reason = messages::kDamagedUnreadable;
        return stored;
    }
    stored.readable = true;
    stored.type = result.type;
    stored.data = std::move(result.data);

    // Only this value is set in the probe, so every refusal is this value's.
    ReportOptions probe;
    std::string number;
    switch (value) {
    case ReportOptionValue::ReportSources:
    case ReportOptionValue::ReportPorts:
        if (!IsText(stored.type)) {
            stored.reason = messages::kDamagedNotText;
            return stored;
        }
        (value == ReportOptionValue::ReportSources ? probe.sources : probe.ports) = TextOf(stored.data);
        break;
    case ReportOptionValue::MaskAddress:
    case ReportOptionValue::LargestMail:
        if (stored.type != ValueType::Dword || stored.data.size() != kFlagSize) {
            stored.reason = messages::kDamagedNotNumber;
            return stored;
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
            stored.reason = FormatWith(messages::kDamagedNumber, {problems.front(), number});
        else if (problems.size() > 1)
            stored.reason = FormatWith(messages::kDamagedMoreEntries,
                                       {problems.front(), std::to_string(problems.size() - 1)});
        else
            stored.reason = problems.front();
        return stored;
    }
    stored.state = StoredOption::State::Usable;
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
    return stored;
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
/// there and the load never read it (it stopped before, as with the ten values), or found it
/// damaged and the store still holds damaged data: the user has not replaced what they had.
/// Asking the store rather than the load alone lets a later save of the same run write an option
/// that the user changed and then changed back to the default.
bool KeepStoredOption(SettingsKey& key, const SettingsFields& fields, ReportOptionValue value,
                      const LoadOutcome* previousLoad)
{
    if (!previousLoad || !SameOption(fields.reportOptions, previousLoad->loaded.reportOptions, value))
        return false;
    if (previousLoad->stoppedAt < kSettingsValueCount)
        return true;
    if (!previousLoad->damaged[static_cast<std::size_t>(value)])
        return false;
    ReportOptions ignored;
    return ReadOption(key, value, ignored).state == StoredOption::State::Damaged;
}

/// Writes one Report Options value; a damaged stored one is first copied to its ".damaged" name,
/// so that nothing the user had is lost. Throws Error when the store refuses either write.
void SaveOption(SettingsKey& key, const ReportOptions& options, ReportOptionValue value)
{
    const std::string_view name = ReportOptionValueName(value);
    ReportOptions ignored;
    const StoredOption stored = ReadOption(key, value, ignored);
    if (stored.state == StoredOption::State::Damaged && stored.readable)
        key.Write(DamagedValueName(name), stored.type, stored.data);
    switch (value) {
    case ReportOptionValue::ReportSources:
        key.Write(name, ValueType::String, TextData(options.sources));
        return;
    case ReportOptionValue::ReportPorts:
        key.Write(name, ValueType::String, TextData(options.ports));
        return;
    case ReportOptionValue::MaskAddress:
        key.Write(name, ValueType::Dword, FlagData(options.maskAddress));
        return;
    case ReportOptionValue::LargestMail:
        key.Write(name, ValueType::Dword, NumberData(static_cast<std::uint32_t>(options.largestMailMiB)));
        return;
    }
}

} // namespace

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
    // A damaged option costs that option alone: the user is told, and the rest loads.
    if (outcome.stoppedAt == kSettingsValueCount) {
        for (std::size_t i = 0; i < kReportOptionValueCount; ++i) {
            const auto value = static_cast<ReportOptionValue>(i);
            const StoredOption stored = ReadOption(*key, value, fields.reportOptions);
            if (stored.state != StoredOption::State::Damaged)
                continue;
            outcome.damaged[i] = true;
            const std::string_view name = ReportOptionValueName(value);
            outcome.messages.push_back(
                FormatWith(messages::kDamagedReportOption, {name, stored.reason, DamagedValueName(name)}));
        }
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
                                      const LoadOutcome* previousLoad)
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
    for (std::size_t i = 0; i < kSettingsValueCount && !stopped; ++i) {
        const auto value = static_cast<SettingsValue>(i);
        if (KeepStored(fields, value, previousLoad))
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
            if (SaveValue(*key, protectedPassword, regional, fields, value) && !firstWritten)
                firstWritten = SettingsValueName(value);
        } catch (const Error& e) {
            failures.emplace_back(e.what());
            stopped = true;
        }
    }
    for (std::size_t i = 0; i < kReportOptionValueCount && !stopped; ++i) {
        const auto value = static_cast<ReportOptionValue>(i);
        try {
            if (KeepStoredOption(*key, fields, value, previousLoad))
                continue;
            SaveOption(*key, fields.reportOptions, value);
            if (!firstWritten)
                firstWritten = ReportOptionValueName(value);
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
    }
    return failures;
}

} // namespace corvane
