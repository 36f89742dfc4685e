# SPDX-License-Identifier: GPL-3.0-or-later
# The goal table at the end of scripts/bench.sh: reads the flow driver's output and prints, for the
# largest size measured, each figure beside its goal. POSIX awk only, so that it runs under mawk
# (Debian's default awk) as under gawk; in particular no variable may take a builtin's name
# ("split", "index", "length", ...), which mawk refuses.
/^== [0-9]+ lines/ { size = $2 }
/paste, UTC, sorted by Date\/Time/ { paste[size] = $8 }
/sort: slowest column after the paste/ {
    sort[size] = $8
    name = $10
    for (i = 11; i <= NF && name !~ /;$/; ++i) name = name " " $i
    sub(/;$/, "", name)
    column[size] = name
}
/composition \(ComposeReport\), ratio to cat/ { compose[size] = $8 }
/^  preview \(PreviewReport\) +[0-9]/ { preview[size] = $4 }
/^== Send of [0-9]+ records .*own SIZE limit/ { splitRecords = $4; inSplit = 1 }
/^== Send of [0-9]+ records .*SIZE above/ { inSplit = 0 }
inSplit && /^  Send \/ smtplib/ { splitRatio = $5 }
/memory: peak resident \(VmHWM\) after paste/ {
    for (i = 1; i <= NF; ++i) if ($i == "B/row") perRow[size] = $(i - 1)
}
END {
    if (size == "") exit
    printf "  %-40s %10s   %s\n", "paste, parsed, loaded, sorted, shown", paste[size] "x wc -l", "goal: 25x"
    printf "  %-40s %10s   %s\n", "slowest column sort after the paste", sort[size] " s", "goal: under 1 s (" column[size] ")"
    printf "  %-40s %10s   %s\n", "composing the report", compose[size] "x cat", "goal: 10x"
    printf "  %-40s %10s   %s\n", "peak resident memory", perRow[size] " B/row", "goal: under 400"
    printf "  %-40s %10s   %s\n", "preview of the report, all rows ticked", preview[size] " s", "goal: well under 0.1 s"
    printf "  (at %s lines)\n", size
    if (splitRecords != "") printf "  %-40s %10s   %s\n", "Send in mails under aiosmtpd's limit", splitRatio "x smtplib", "(" splitRecords " records)"
}
