// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "SecretProtector.h"
#include "SettingsStore.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::test {

/// A settings key in memory that behaves as the registry does: reads that do not fit give
/// MoreData, writes take effect at once. Values can be refused, opening can fail, and every
/// open key must be closed.
class MemoryStore final : public SettingsStore
{
public:
    // The bytes are kept as given, including a terminating zero, and nothing checks that they suit
    // the type, so a test can set up badly formed values.
    struct Value
    {
        ValueType type = ValueType::None;
        std::vector<std::uint8_t> data;
    };

    // Names are compared byte for byte here, so "cc" and "CC" are two values.
    std::map<std::string, Value> values;
    // A name listed here makes Write throw before it stores the value or notes it in writeOrder.
    std::set<std::string> refusedWrites;
    // Grows with each successful Write, so a name written twice stands here twice. The Put helpers
    // leave no entry.
    std::vector<std::string> writeOrder;
    bool openFails = false;
    // When set, Close throws this text, but the key is counted as closed first and values already
    // written stay in the map.
    std::optional<std::string> closeProblem;
    std::optional<std::string> openProblem;
    // Raised by the Key constructor and lowered once per key, by Close or else by the destructor.
    // Zero means that no key is left open.
    int openKeys = 0;
    int opens = 0;

    // A zero is added after the text, so "abc" is stored as four bytes and an empty text as one.
    void PutText(const std::string& name, std::string_view text, ValueType type = ValueType::String)
    {
        Value value{type, {text.begin(), text.end()}};
        value.data.push_back(0);
        values[name] = value;
    }
    void PutRaw(const std::string& name, ValueType type, std::vector<std::uint8_t> data)
    {
        values[name] = Value{type, std::move(data)};
    }
    void PutDouble(const std::string& name, double number)
    {
        std::vector<std::uint8_t> data(8);
        std::memcpy(data.data(), &number, 8); // the test machines are little-endian
        values[name] = Value{ValueType::Binary, data};
    }
    void PutDword(const std::string& name, std::uint32_t number)
    {
        // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
        values[name] =
            Value{ValueType::Dword,
                  {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                   static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
    }
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    // The terminating zero is part of the result, so a value put as "abc" comes back with a length
    // of four. A missing name throws std::out_of_range.
    std::string Text(const std::string& name) const
    {
        const auto& data = values.at(name).data;
        return std::string(data.begin(), data.end());
    }
    // Copies eight bytes without looking at the size, so the value must hold at least that many.
    double Double(const std::string& name) const
    {
        double number = 0;
        std::memcpy(&number, values.at(name).data.data(), 8);
        return number;
    }

    std::unique_ptr<SettingsKey> OpenOrCreate() override
    {
        // Counted before the failure check, so refused openings show up in the count too.
        ++opens;
        if (openFails)
            return nullptr;
        // The key holds a reference to this store, so the store must outlive it.
        return std::make_unique<Key>(*this);
    }

private:
    class Key final : public SettingsKey
    {
    public:
        explicit Key(MemoryStore& store) : m_store(store) { ++m_store.openKeys; }
        ~Key() override
        {
            // A key dropped without Close gives its count back here; m_closed keeps a closed key
            // from being counted down twice.
            if (!m_closed)
                --m_store.openKeys;
        }
        std::optional<ValueInfo> Query(std::string_view name) override
        {
            const auto it = m_store.values.find(std::string(name));
            if (it == m_store.values.end())
                return std::nullopt;
            return ValueInfo{it->second.type, it->second.data.size()};
        }
        ReadResult Read(std::string_view name, std::size_t capacity) override
        {
            ReadResult result;
            const auto it = m_store.values.find(std::string(name));
            if (it == m_store.values.end()) {
                result.status = ReadStatus::NotFound;
                return result;
            }
            result.type = it->second.type;
            result.size = it->second.data.size();
            // An exact fit is Ok. Eight bytes read with a capacity of 4 give MoreData, with type
            // and size filled in and data left empty.
            result.status = result.size > capacity ? ReadStatus::MoreData : ReadStatus::Ok;
            if (result.status == ReadStatus::Ok)
                result.data = it->second.data;
            return result;
        }
        void Write(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override
        {
            if (m_store.refusedWrites.count(std::string(name)))
                throw Error(FormatText("Failed to set data for '%s'", {name}));
            m_store.values[std::string(name)] = Value{type, {data.begin(), data.end()}};
            m_store.writeOrder.emplace_back(name);
        }
        void Close() override
        {
            // A second Close does not lower the count again, though it still throws when
            // closeProblem is set.
            if (!m_closed) {
                m_closed = true;
                --m_store.openKeys;
            }
            if (m_store.closeProblem)
                throw Error(*m_store.closeProblem);
        }
        std::optional<std::string> OpenProblem() const override { return m_store.openProblem; }

    private:
        MemoryStore& m_store;
        bool m_closed = false;
    };
};

/// A stand-in for the user's data protection: "FAKE" and the bytes turned over, so that the
/// protected form never holds the secret as it is.
class FakeProtector final : public SecretProtector
{
public:
    bool protectFails = false;

    std::vector<std::uint8_t> Protect(std::string_view plain) override
    {
        if (protectFails)
            throw Error("no key can be kept");
        std::vector<std::uint8_t> data{'F', 'A', 'K', 'E'};
        // Applying the same XOR twice restores the byte: 'A' (0x41) becomes 0x1b, and Unprotect
        // turns it back into 0x41. An empty secret gives just the four-byte prefix.
        for (const char c : plain)
            data.push_back(static_cast<std::uint8_t>(c) ^ 0x5a);
        return data;
    }
    std::string Unprotect(std::span<const std::uint8_t> data) override
    {
        // The size is tested first, so that begin() + 4 stays within the data. Exactly four bytes
        // are accepted and give an empty secret.
        if (data.size() < 4 || !std::equal(data.begin(), data.begin() + 4, "FAKE"))
            throw Error("it was protected with another key");
        std::string plain;
        for (auto it = data.begin() + 4; it != data.end(); ++it)
            plain += static_cast<char>(*it ^ 0x5a);
        return plain;
    }
};

} // namespace corvane::test
