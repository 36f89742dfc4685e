// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsLoadSave.h"

#include "DateTime.h"
#include "DateTimeText.h"
#include "Error.h"
#include "SecretText.h"
#include "SettingsMessages.h"
#include "SettingsTable.h"
#include "TextTrim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane {
namespace {

/// The password cannot be protected: the refused value and the reason are shown apart.
class ProtectionFailure : public Error
{
public:
    ProtectionFailure(std::string refused, const std::string& reason)
        : Error(reason), m_refused(std::move(refused))
    {}
    const std::string& Refused() const { return m_refused; }

private:
    std::string m_refused;
};

constexpr std::size_t kInstantSize = 8;
constexpr std::size_t kDwordSize = 4;

[[noreturn]] void Fail(std::string_view pattern, const SettingRow& row)
{
    throw Error(FormatText(pattern, {row.name}));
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

std::vector<std::uint8_t> NumberData(std::uint32_t number)
{
    return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

std::uint32_t NumberOf(const std::vector<std::uint8_t>& data)
{
    return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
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

// --- The fields, whatever their kind -------------------------------------------------------

FieldRef FieldOf(const SettingRow& row, SettingsFields& fields)
{
    return row.field(fields);
}

/// Read only: the accessor hands out a pointer into the fields it is given.
FieldRef FieldOf(const SettingRow& row, const SettingsFields& fields)
{
    return row.field(const_cast<SettingsFields&>(fields));
}

bool SameField(const SettingRow& row, const SettingsFields& a, const SettingsFields& b)
{
    return std::visit([&](auto* left) { return *left == *std::get<decltype(left)>(FieldOf(row, b)); },
                      FieldOf(row, a));
}

/// Puts a text into a field. A protected value (the password) is copied into the field's own
/// buffer (wiped first, so a buffer it gives back holds nothing), then the source wiped: moving
/// it would leave a short text's bytes behind in the source's inline buffer.
void SetText(const SettingRow& row, SettingsFields& fields, std::string text)
{
    std::string& field = *std::get<std::string*>(FieldOf(row, fields));
    if (row.Has(policy::kProtected)) {
        TextWiper wiper(text);
        WipeText(field);
        field.assign(text);
        return;
    }
    field = std::move(text);
}

void SetFlag(const SettingRow& row, SettingsFields& fields, bool checked)
{
    *std::get<bool*>(FieldOf(row, fields)) = checked;
}

void SetNumber(const SettingRow& row, SettingsFields& fields, std::uint32_t number)
{
    *std::get<int*>(FieldOf(row, fields)) =
        static_cast<int>(std::min<std::uint32_t>(number, std::numeric_limits<int>::max()));
}

// --- Reading ------------------------------------------------------------------------------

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

/// Reads a value whose size is known from Query, failing with the registry's messages.
ReadResult ReadWhole(SettingsKey& key, const SettingRow& row, const ValueInfo& info)
{
    ReadResult result = key.Read(row.name, info.size);
    if (result.status != ReadStatus::Ok)
        Fail(messages::kFailedToGetData, row);
    return result;
}

/// Reads a value of a fixed size and type: larger data cannot be fetched at all, anything else
/// of the wrong type or size is not ours.
std::vector<std::uint8_t> ReadFixed(SettingsKey& key, const SettingRow& row, ValueType type, std::size_t size)
{
    ReadResult result = key.Read(row.name, size);
    if (result.status != ReadStatus::Ok)
        Fail(messages::kFailedToGetData, row);
    if (result.type != type || result.size != size || result.data.size() != size)
        Fail(messages::kInvalidDataType, row);
    return std::move(result.data);
}

/// Reads a flag: a REG_DWORD of any size is a number (missing high bytes count as zero, bytes
/// past the fourth are passed over), as the type alone decides. Another type longer than the
/// 4-byte buffer cannot be fetched at all; a shorter one is not ours.
bool ReadFlag(SettingsKey& key, const SettingRow& row, const ValueInfo& info)
{
    if (info.type != ValueType::Dword)
        Fail(info.size > kDwordSize ? messages::kFailedToGetData : messages::kInvalidDataType, row);
    const ReadResult result = ReadWhole(key, row, info);
    if (result.type != ValueType::Dword)
        Fail(messages::kInvalidDataType, row);
    return std::any_of(result.data.begin(), result.data.begin() + std::min(result.data.size(), kDwordSize),
                       [](std::uint8_t byte) { return byte != 0; });
}

/// Loads one value of a row that ends the load when its value cannot be read (throws Error).
void LoadStrict(SettingsKey& key, SecretProtector& protector, const RegionalSettings& regional,
                const SettingRow& row, const ValueInfo& info, SettingsFields& fields, LoadOutcome& outcome)
{
    switch (row.form) {
    case StoredForm::Text: {
        ReadResult result = ReadWhole(key, row, info);
        DataWiper wiper(result.data);
        if (IsText(result.type)) {
            SetText(row, fields, TextOf(result.data));
            return;
        }
        if (!row.Has(policy::kProtected) || result.type != ValueType::Binary)
            Fail(messages::kInvalidDataType, row);
        try {
            SetText(row, fields, protector.Unprotect(result.data));
        } catch (const Error& e) {
            // Another account's or a lost key's password: the user types it again, and the
            // stored one stays until then.
            outcome.passwordUnreadable = true;
            outcome.messages.push_back("The stored password cannot be read: " + std::string(e.what()) +
                                       ". Type it again; the stored one is kept until a new one is typed.");
        }
        return;
    }
    case StoredForm::Instant:
        SetText(row, fields,
                InstantLabel(InstantOf(ReadFixed(key, row, ValueType::Binary, kInstantSize)), regional));
        return;
    case StoredForm::Flag:
        SetFlag(row, fields, ReadFlag(key, row, info));
        return;
    case StoredForm::Number:
        SetNumber(row, fields, NumberOf(ReadFixed(key, row, ValueType::Dword, kDwordSize)));
        return;
    }
}

/// Why a stored value of a kCopiedAsideIfDamaged row cannot be used, or nothing when it can (or
/// is missing); a usable value is put into `fields`, anything else leaves them as they are. Its
/// row's check decides which values are usable. Does not fail.
std::optional<std::string> JudgeStored(const SettingRow& row, const StoredState& stored,
                                       SettingsFields& fields)
{
    if (!stored.present)
        return std::nullopt;
    if (!stored.readable)
        return std::string(messages::kDamagedUnreadable);
    // Only this value is set in the probe, so every refusal is this value's.
    SettingsFields probe;
    std::string number;
    switch (row.form) {
    case StoredForm::Text:
    case StoredForm::Instant:
        if (!IsText(stored.type))
            return std::string(messages::kDamagedNotText);
        SetText(row, probe, TextOf(stored.data));
        break;
    case StoredForm::Flag:
    case StoredForm::Number:
        if (stored.type != ValueType::Dword || stored.data.size() != kDwordSize)
            return std::string(messages::kDamagedNotNumber);
        if (row.form == StoredForm::Flag) {
            SetFlag(row, probe, NumberOf(stored.data) != 0);
        } else {
            number = std::to_string(NumberOf(stored.data));
            SetNumber(row, probe, NumberOf(stored.data));
        }
        break;
    }
    if (row.check) {
        const std::vector<std::string> problems = row.check(probe);
        if (!problems.empty()) {
            if (!number.empty())
                return FormatText(messages::kDamagedNumber, {problems.front(), number});
            if (problems.size() > 1)
                return FormatText(messages::kDamagedMoreEntries,
                                  {problems.front(), std::to_string(problems.size() - 1)});
            return problems.front();
        }
    }
    std::visit([&](auto* field) { *field = std::move(*std::get<decltype(field)>(FieldOf(row, probe))); },
               FieldOf(row, fields));
    return std::nullopt;
}

bool IsDamaged(const SettingRow& row, const StoredState& stored)
{
    SettingsFields ignored;
    return JudgeStored(row, stored, ignored).has_value();
}

// --- Writing ------------------------------------------------------------------------------

/// Whether the last load never read a row's value: it stopped before it, or could not
/// unprotect it.
bool NeverRead(const LoadOutcome& load, std::size_t index, const SettingRow& row)
{
    return (load.stoppedAt && index > *load.stoppedAt) ||
           (row.Has(policy::kProtected) && load.passwordUnreadable);
}

/// kKeptIfUnread: see SettingsTable.h.
bool KeptAsUnread(SettingsKey& key, const SettingsFields& fields, std::size_t index, const SettingRow& row,
                  const LoadOutcome* load)
{
    if (!load || !row.Has(policy::kKeptIfUnread) || !NeverRead(*load, index, row) ||
        !SameField(row, fields, load->loaded))
        return false;
    const std::optional<StoredState>& written = load->values[index].written;
    return !written || StateOf(key, row.name) != *written;
}

/// kCopiedAsideIfDamaged: a value the load found damaged is left while its field holds what the
/// load left there and the store still holds damaged data (the bytes the load saw are not parsed
/// again): the user has not replaced what they had. Asking the store rather than the load alone
/// lets a later save of the same run write a value the user changed and then changed back.
bool KeptAsDamaged(const StoredState& stored, const SettingsFields& fields, std::size_t index,
                   const SettingRow& row, const LoadOutcome* load)
{
    if (!load || !load->values[index].damaged || !SameField(row, fields, load->loaded))
        return false;
    const std::optional<StoredState>& seen = load->values[index].damagedData;
    return (seen && stored == *seen) || IsDamaged(row, stored);
}

/// kKeptWhileStoredEventNewer: whether the store holds a newer Last Event than the field, to
/// the millisecond a label shows. An empty field is older than any instant. Throws Error when
/// the field's label does not convert.
bool StoredEventIsNewer(SettingsKey& key, const SettingsFields& fields, const RegionalSettings& regional)
{
    const auto rows = SettingsTable();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const SettingRow& r) { return r.name == kLastEventName; });
    const ReadResult stored = key.Read(kLastEventName, kInstantSize);
    if (stored.status != ReadStatus::Ok || stored.type != ValueType::Binary ||
        stored.data.size() != kInstantSize)
        return false;
    const TDateTime storedInstant = InstantOf(stored.data);
    if (!IsShownInstant(storedInstant))
        return false;
    const std::string& label = *std::get<std::string*>(FieldOf(*row, fields));
    if (label.empty())
        return true;
    const TDateTime shown = ReadDisplayDateTime(label, regional);
    return std::llround(storedInstant * kMillisecondsPerDay) > std::llround(shown * kMillisecondsPerDay);
}

/// The state a value is written as, or nothing where kSkipIfEmpty leaves the stored one. Throws
/// Error when a label does not convert or the password cannot be protected.
std::optional<StoredState> Encode(const SettingRow& row, const SettingsFields& fields,
                                  const RegionalSettings& regional, SecretProtector& protector)
{
    StoredState state;
    state.present = true;
    state.readable = true;
    const FieldRef field = FieldOf(row, fields);
    switch (row.form) {
    case StoredForm::Text: {
        const std::string& text = *std::get<std::string*>(field);
        if (row.Has(policy::kSkipIfEmpty) && text.empty())
            return std::nullopt;
        if (row.Has(policy::kProtected)) {
            try {
                state.data = protector.Protect(text);
            } catch (const Error& e) {
                throw ProtectionFailure(FormatText(messages::kFailedToSetData, {row.name}), e.what());
            }
            state.type = ValueType::Binary;
            return state;
        }
        state.type = ValueType::String;
        state.data = TextData(row.Has(policy::kTrimmed) ? Trimmed(text, IsControlOrSpace) : text);
        return state;
    }
    case StoredForm::Instant: {
        const std::string& label = *std::get<std::string*>(field);
        if (label.empty())
            return std::nullopt;
        state.type = ValueType::Binary;
        state.data = InstantData(ReadDisplayDateTime(label, regional));
        return state;
    }
    case StoredForm::Flag:
        state.type = ValueType::Dword;
        state.data = NumberData(*std::get<bool*>(field) ? 1 : 0);
        return state;
    case StoredForm::Number:
        state.type = ValueType::Dword;
        state.data = NumberData(static_cast<std::uint32_t>(*std::get<int*>(field)));
        return state;
    }
    return std::nullopt;
}

} // namespace

StoredState::~StoredState()
{
    WipeBytes(data.data(), data.size());
}

std::string DamagedValueName(std::string_view name)
{
    return std::string(name) + ".damaged";
}

LoadOutcome LoadSettings(SettingsStore& store, SecretProtector& protector, const RegionalSettings& regional,
                         SettingsFields& fields)
{
    const auto rows = SettingsTable();
    LoadOutcome outcome;
    outcome.values.resize(rows.size());
    std::unique_ptr<SettingsKey> key;
    try {
        key = store.OpenOrCreate();
    } catch (const Error& e) {
        outcome.messages.emplace_back(e.what());
    }
    if (!key) {
        outcome.loaded = fields;
        outcome.reportOptions = ParseReportOptions(fields.reportOptions);
        return outcome;
    }
    outcome.opened = true;
    // While the person is at the screen, before the window shows: the save at the end asks nobody.
    protector.Prepare();
    if (auto problem = key->OpenProblem())
        outcome.messages.push_back(std::move(*problem));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        if (row.Has(policy::kCopiedAsideIfDamaged)) {
            // A damaged value costs that value alone: the user is told, and the rest loads. It is
            // parsed once here; the saves compare bytes rather than parse it again.
            StoredState stored = StateOf(*key, row.name);
            const std::optional<std::string> damage = JudgeStored(row, stored, fields);
            if (!damage)
                continue;
            outcome.values[i].damaged = true;
            outcome.values[i].damagedData = std::move(stored);
            outcome.messages.push_back(
                FormatText(messages::kDamagedReportOption, {row.name, *damage, DamagedValueName(row.name)}));
            continue;
        }
        const std::optional<ValueInfo> info = key->Query(row.name);
        if (!info)
            continue;
        try {
            LoadStrict(*key, protector, regional, row, *info, fields, outcome);
        } catch (const Error& e) {
            outcome.stoppedAt = i;
            outcome.messages.emplace_back(e.what());
            break;
        }
    }
    // Nothing was written, so closing has nothing to commit and nothing to fail.
    try {
        key->Close();
    } catch (const Error&) {
    }
    outcome.loaded = fields;
    outcome.reportOptions = ParseReportOptions(fields.reportOptions);
    // The save compares the password with the loaded one only when the load never read it; a
    // password it read is not kept twice.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FieldRef loaded = FieldOf(rows[i], outcome.loaded);
        if (rows[i].Has(policy::kProtected) && !NeverRead(outcome, i, rows[i]) &&
            std::holds_alternative<std::string*>(loaded))
            WipeText(*std::get<std::string*>(loaded));
    }
    return outcome;
}

std::vector<std::string> SaveSettings(SettingsStore& store, SecretProtector& protector,
                                      const RegionalSettings& regional, const SettingsFields& fields,
                                      LoadOutcome* previousLoad)
{
    const auto rows = SettingsTable();
    std::vector<std::string> failures;
    std::unique_ptr<SettingsKey> key;
    try {
        key = store.OpenOrCreate();
    } catch (const Error& e) {
        failures.emplace_back(e.what());
    }
    if (!key)
        return failures;
    if (previousLoad)
        previousLoad->values.resize(rows.size());
    std::optional<std::string_view> firstWritten;
    // What this save wrote, recorded for the next save once it is stored.
    std::vector<std::optional<StoredState>> wrote(rows.size());
    std::optional<bool> storedEventNewer;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        try {
            if (KeptAsUnread(*key, fields, i, row, previousLoad))
                continue;
            if (row.Has(policy::kKeptWhileStoredEventNewer)) {
                if (!storedEventNewer)
                    storedEventNewer = StoredEventIsNewer(*key, fields, regional);
                if (*storedEventNewer)
                    continue;
            }
            std::optional<StoredState> stored;
            if (row.Has(policy::kCopiedAsideIfDamaged)) {
                stored = StateOf(*key, row.name);
                if (KeptAsDamaged(*stored, fields, i, row, previousLoad))
                    continue;
            }
            std::optional<StoredState> value = Encode(row, fields, regional, protector);
            if (!value)
                continue;
            if (stored) {
                // Only a change is written, and only a change makes the stored value parsed.
                if (stored->readable && stored->type == value->type && stored->data == value->data)
                    continue;
                if (stored->readable && IsDamaged(row, *stored))
                    key->Write(DamagedValueName(row.name), stored->type, stored->data);
            }
            key->Write(row.name, value->type, value->data);
            if (!firstWritten)
                firstWritten = row.name;
            wrote[i] = std::move(value);
        } catch (const ProtectionFailure& e) {
            failures.push_back(e.Refused());
            failures.emplace_back(e.what());
            break;
        } catch (const Error& e) {
            failures.emplace_back(e.what());
            break;
        }
    }
    // A store that commits at close loses every write of this save when that fails: the first
    // of them is the first value not stored.
    try {
        key->Close();
    } catch (const Error& e) {
        if (firstWritten)
            failures.push_back(FormatText(messages::kFailedToSetData, {*firstWritten}));
        failures.emplace_back(e.what());
        return failures;
    }
    if (previousLoad) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (wrote[i])
                previousLoad->values[i].written = std::move(wrote[i]);
    }
    return failures;
}

} // namespace corvane
