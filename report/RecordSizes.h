// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventRow.h"
#include "MailCut.h"
#include "RegionalSettings.h"
#include "SendReport.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

/// The records Send would compose of the flagged rows, measured from the rows' texts without
/// being composed, so that a million of them are cut into mails at once: a record's length is
/// its date's (only the year can change it), the form's texts' and the fields' (the masked
/// Dest IP's with form.maskAddress). The sizes are exactly those of the composed records
/// (TextLineSizes of ComposeReport's body). A record is composed only when its quoted-printable
/// size or its text is asked for.
///
/// Keeps references to the rows, the form and the settings: they must outlive it, unchanged.
class RecordSizes final : public BodyLineSizes
{
public:
    /// Reads each flagged row's instant as ComposeReport does: throws its Error when a row of
    /// texts alone has a Date/Time text that does not read back.
    RecordSizes(std::span<const EventRow> rows, const SendForm& form, const RegionalSettings& settings);

    std::size_t count() const override { return m_lengths.size(); }
    std::optional<BodyLineSize> SevenBit(std::size_t record) const override;
    BodyLineSize QuotedPrintable(std::size_t record) const override;

    /// The record as ComposeReport writes it.
    std::string Record(std::size_t record) const;
    /// Records [0, count), composed. Precondition: count <= count().
    std::vector<std::string> Records(std::size_t count) const;

    /// Whether a record holds CR or LF (Send refuses the report then).
    bool lineBreak() const { return m_lineBreak; }

private:
    /// A record that cannot go as 7bit (not plain ASCII, or longer than a line may be).
    static constexpr std::uint16_t kNotSevenBit = 0xffff;

    /// Every this many records the row of one is kept: the rest are found from there.
    static constexpr std::size_t kCheckpointEvery = 64;

    /// The position of the record's row.
    std::size_t RowOf(std::size_t record) const;
    /// The row's record, as ComposeReport writes it.
    std::string Compose(const EventRow& row) const;

    std::span<const EventRow> m_rows;
    const SendForm& m_form;
    const RegionalSettings& m_settings;
    std::vector<std::uint16_t> m_lengths;   ///< each record's length without its line end, or kNotSevenBit
    std::vector<std::size_t> m_checkpoints; ///< the row of every kCheckpointEvery-th record
    bool m_lineBreak = false;
};

} // namespace corvane
