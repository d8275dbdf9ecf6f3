#!/usr/bin/env python3
"""Generates the command-translation tables of tpx/translate from the design document.

    scripts/gen_translate_tables.py DOCUMENT.md [OUTPUT_DIR]

Reads the token table, the value table, the selector-to-PCF table and the per-type
selector lists from the document's text and writes them as C++ initialisers into
OUTPUT_DIR (default tpx/translate): ZVTokenTables.inc, and the value keywords the enum
writer uses, by selector, into ZVEnumWriterTables.inc. Every row is taken from the
document as it stands; the counts the document gives are checked here and again at
compile time by static_asserts in the generated file.
"""

import re
import sys
from pathlib import Path


def fail(message):
    sys.exit("gen_translate_tables: " + message)


def block_after(lines, opener, closer):
    """The text of the lines after the one starting with opener, up to the one starting with closer."""
    for i, line in enumerate(lines):
        if line.startswith(opener):
            out = []
            for follow in lines[i + 1:]:
                if follow.startswith(closer):
                    return " ".join(out)
                out.append(follow.strip())
            fail("no end line %r after %r" % (closer, opener))
    fail("no line starting with %r" % opener)


def rows_of(text, expected, label):
    text = text.strip().rstrip(".")
    rows = []
    for item in text.split(";"):
        parts = item.split()
        if len(parts) != 3:
            fail("%s: bad row %r" % (label, item))
        keyword, second, third = parts
        if not re.fullmatch(r"[0-9A-Za-z]+", keyword):
            fail("%s: bad keyword %r" % (label, keyword))
        rows.append((keyword, int(second), int(third)))
    if len(rows) != expected:
        fail("%s: %d rows, %d expected" % (label, len(rows), expected))
    return rows


def expected_count(lines, opener, label):
    for line in lines:
        if line.startswith(opener):
            m = re.match(re.escape(opener) + r", (\d+) rows", line)
            if m:
                return int(m.group(1))
    fail("%s: no row count" % label)


def selector_lists(lines, tokens):
    by_selector = {}
    for keyword, _, selector in tokens:
        by_selector.setdefault(selector, set()).add(keyword)
    lists = []
    pattern = re.compile(r"^- `(ZV\w+)` \((\d+); types? ([0-9, and]+)\): (.*)\.$")
    for line in lines:
        m = pattern.match(line)
        if not m:
            continue
        name, count, types, body = m.group(1), int(m.group(2)), m.group(3), m.group(4)
        type_numbers = [int(t) for t in re.findall(r"\d+", types)]
        selectors = []
        for item in body.split(","):
            parts = item.split()
            selector = int(parts[0])
            for keyword in parts[1:2]:
                for each in keyword.split("/"):
                    if each not in by_selector.get(selector, set()):
                        fail("%s: %d is not the selector of %s" % (name, selector, each))
            selectors.append(selector)
        if len(selectors) != count:
            fail("%s: %d selectors, %d expected" % (name, len(selectors), count))
        lists.append((name, type_numbers, selectors))
    if len(lists) != 14:
        fail("%d selector lists, 14 expected" % len(lists))
    return lists


def translation_rows(lines):
    for line in lines:
        if line.startswith("`AttributeTranslation`"):
            m = re.search(r"rows \((\d+)\)", line)
            pairs = [(int(a), int(b)) for a, b in re.findall(r"\{(\d+), (\d+)\}", line)]
            if not m or len(pairs) != int(m.group(1)):
                fail("AttributeTranslation: rows do not match their count")
            return pairs
    fail("no AttributeTranslation line")


def enum_writer_rows(lines):
    """The enum writer's value keywords: one (selectors, pairs, default) per list item."""
    start = None
    for i, line in enumerate(lines):
        if line.startswith("Value keywords of `getAttrenum`"):
            start = i + 1
            break
    if start is None:
        fail("no value keyword list of the enum writer")
    items = []
    for line in lines[start:]:
        if not line.startswith("- "):
            break
        m = re.match(r"^- ([^:]+): (.*)\.$", line)
        if not m:
            fail("enum writer: bad line %r" % line)
        selectors = [int(x.split()[0]) for x in m.group(1).split(",")]
        body = m.group(2)
        default = ("none", "")
        if "; every other value" in body:
            body, rest = body.split("; every other value", 1)
            rest = rest.strip()
            if rest.startswith("as its decimal number"):
                default = ("decimal", "")
            else:
                dm = re.match(r'^"?([A-Z0-9-]+)"?', rest)
                if not dm:
                    fail("enum writer: bad default %r" % rest)
                default = ("keyword", dm.group(1))
        pairs = []
        for pair in body.split(","):
            pm = re.match(r'^\s*(-?\d+) "?([A-Za-z0-9-]+)"?\s*$', pair)
            if not pm:
                fail("enum writer: bad pair %r in %r" % (pair, line))
            pairs.append((int(pm.group(1)), pm.group(2)))
        items.append((selectors, pairs, default))
    if not items:
        fail("enum writer: no rows")
    return items


def c_rows(rows):
    return "\n".join('    {"%s", %d, %d},' % row for row in rows)


def c_ints(values, per_line=12):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: gen_translate_tables.py DOCUMENT.md [OUTPUT_DIR]")
    lines = Path(sys.argv[1]).read_text(encoding="utf-8").splitlines()
    out_dir = Path(sys.argv[2]) if len(sys.argv) == 3 else Path("tpx/translate")

    n_tokens = expected_count(lines, "`ZVTokens`", "ZVTokens")
    n_enums = expected_count(lines, "`ZVEnums`", "ZVEnums")
    tokens = rows_of(block_after(lines, "`ZVTokens`, ", "Four selectors appear"), n_tokens,
                     "ZVTokens")
    enums = rows_of(block_after(lines, "`ZVEnums`, ", "The first row's keyword"), n_enums,
                    "ZVEnums")
    translation = translation_rows(lines)
    lists = selector_lists(lines, tokens)

    parts = [
        "// Generated by scripts/gen_translate_tables.py: do not edit by hand.",
        "// Included once, by ZVTables.cpp.",
        "",
        "const ZVToken ZVTokens[] = {",
        c_rows(tokens),
        "};",
        "static_assert(std::size(ZVTokens) == %d);" % n_tokens,
        "",
        "const ZVToken ZVEnums[] = {",
        c_rows(enums),
        "};",
        "static_assert(std::size(ZVEnums) == %d);" % n_enums,
        "",
        "const ZVAttributeTranslation AttributeTranslation[] = {",
        "\n".join("    {%d, %d}," % pair for pair in translation),
        "};",
        "static_assert(std::size(AttributeTranslation) == %d);" % len(translation),
        "",
    ]
    for name, _, selectors in lists:
        parts += [
            "const int %s[] = {" % name,
            c_ints(selectors),
            "};",
            "static_assert(std::size(%s) == %d);" % (name, len(selectors)),
            "",
        ]
    parts.append("// Resource type number -> selector list.")
    parts.append("const ZVSelectorListEntry kSelectorListsByType[] = {")
    for name, types, _ in lists:
        for t in types:
            parts.append('    {%d, %s, std::size(%s), "%s"},' % (t, name, name, name))
    parts.append("};")
    parts.append("")

    enum_items = enum_writer_rows(lines)
    enum_parts = [
        "// Generated by scripts/gen_translate_tables.py: do not edit by hand.",
        "// Included once, by ZVEnumWriterTable.cpp.",
        "",
    ]
    for n, (_, pairs, _) in enumerate(enum_items):
        enum_parts.append("const ZVEnumValueKeyword kValues%d[] = {" % n)
        enum_parts.append("\n".join('    {%d, "%s"},' % pair for pair in pairs))
        enum_parts.append("};")
    enum_parts.append("")
    enum_parts.append("const ZVEnumWriterRow kEnumWriterRows[] = {")
    kinds = {"none": "ZV_ENUM_DEFAULT_NONE", "decimal": "ZV_ENUM_DEFAULT_DECIMAL",
             "keyword": "ZV_ENUM_DEFAULT_KEYWORD"}
    for n, (selectors, _, (kind, keyword)) in enumerate(enum_items):
        for selector in selectors:
            enum_parts.append('    {%d, kValues%d, std::size(kValues%d), %s, "%s"},' %
                              (selector, n, n, kinds[kind], keyword))
    enum_parts.append("};")
    enum_parts.append("")

    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "ZVTokenTables.inc").write_text("\n".join(parts), encoding="utf-8")
    (out_dir / "ZVEnumWriterTables.inc").write_text("\n".join(enum_parts), encoding="utf-8")


if __name__ == "__main__":
    main()
