#!/usr/bin/env python3
"""Generates weft/i18n/cldr_data.cpp: the compact CLDR tables the message catalogs need.

Reads Debian's unicode-cldr-core files (CLDR 41) and writes plain C++ arrays:
likely subtags, parent locales, cardinal and ordinal plural rules, the language
matcher's distances, variables and paradigm locales, per-locale number symbols
(decimal and grouping separators, grouping sizes, percent pattern) and the
right-to-left scripts.

  gen_cldr.py [--cldr DIR] [--out FILE]   write the tables
  gen_cldr.py --check [--out FILE]        exit 1 when FILE differs from a fresh run
"""

import argparse
import difflib
import os
import sys
import xml.etree.ElementTree as ET

DEFAULT_CLDR = "/usr/share/unicode/cldr/common"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "weft", "i18n", "cldr_data.cpp"))

# Values CLDR marks as not yet vetted are left out, as ICU's default build does.
SKIPPED_DRAFT = {"unconfirmed", "provisional"}


def tag(locale):
    """CLDR locale id (en_GB, root) to a BCP 47 tag (en-GB, empty for root)."""
    return "" if locale == "root" else locale.replace("_", "-")


def cstr(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        else:
            # Escaped so the file is ASCII; the string is UTF-8 at run time.
            for b in ch.encode("utf-8"):
                out.append("\\x%02x" % b)
            out.append('""')  # stops a following hex digit from joining the escape
    s = "".join(out)
    if s.endswith('""'):
        s = s[:-2]
    return '"' + s + '"'


def likely_subtags(cldr):
    root = ET.parse(os.path.join(cldr, "supplemental", "likelySubtags.xml")).getroot()
    pairs = {}
    for e in root.iter("likelySubtag"):
        pairs[tag(e.get("from"))] = tag(e.get("to"))
    return sorted(pairs.items())


def parent_locales(cldr):
    root = ET.parse(os.path.join(cldr, "supplemental", "supplementalData.xml")).getroot()
    pairs = {}
    for group in root.iter("parentLocales"):
        if group.get("component"):
            continue
        for e in group.iter("parentLocale"):
            for loc in e.get("locales").split():
                pairs[tag(loc)] = tag(e.get("parent"))
    return sorted(pairs.items())


def plural_rules(cldr, filename):
    root = ET.parse(os.path.join(cldr, "supplemental", filename)).getroot()
    sets = []
    locales = {}
    for rules in root.iter("pluralRules"):
        parts = []
        for r in rules.iter("pluralRule"):
            cond = r.text.split("@")[0].strip()
            if r.get("count") == "other":
                continue
            parts.append(r.get("count") + ":" + " ".join(cond.split()))
        text = ";".join(parts)
        if text not in sets:
            sets.append(text)
        for loc in rules.get("locales").split():
            locales[tag(loc) or "und"] = sets.index(text)
    return sets, sorted(locales.items())


def territory_containment(cldr):
    root = ET.parse(os.path.join(cldr, "supplemental", "supplementalData.xml")).getroot()
    contains = {}
    for g in root.iter("group"):
        if g.get("status") == "deprecated":
            continue
        contains.setdefault(g.get("type"), []).extend(g.get("contains").split())
    return contains


def expand_region(code, contains, seen=None):
    seen = set() if seen is None else seen
    if code in seen:
        return seen
    seen.add(code)
    for c in contains.get(code, []):
        expand_region(c, contains, seen)
    return seen


def language_matching(cldr):
    root = ET.parse(os.path.join(cldr, "supplemental", "languageInfo.xml")).getroot()
    contains = territory_containment(cldr)
    matches = None
    for m in root.iter("languageMatches"):
        if m.get("type") == "written_new":
            matches = m
    paradigms = []
    variables = []
    rules = []
    for e in matches:
        if e.tag == "paradigmLocales":
            paradigms = [tag(x) for x in e.get("locales").split()]
        elif e.tag == "matchVariable":
            regions = set()
            for part in e.get("value").split("+"):
                regions |= expand_region(part, contains)
            variables.append((e.get("id"), " ".join(sorted(regions))))
        elif e.tag == "languageMatch":
            rules.append((e.get("desired"), e.get("supported"), int(e.get("distance")),
                          e.get("oneway") == "true"))
    return paradigms, variables, rules


def text_of(e):
    if e is None or e.get("draft") in SKIPPED_DRAFT or e.text is None:
        return None
    t = e.text.strip(" \t\r\n")
    return None if t == "↑↑↑" else t


def grouping_sizes(pattern):
    """Primary and secondary grouping sizes of a decimal pattern (#,##,##0.### → 3, 2)."""
    integer = pattern.split(";")[0].split(".")[0]
    integer = "".join(c for c in integer if c in "#0,")
    groups = integer.split(",")
    if len(groups) < 2:
        return 0, 0
    primary = len(groups[-1])
    secondary = len(groups[-2]) if len(groups) > 2 else primary
    return primary, secondary


def number_data(cldr):
    """Own (not inherited) number values of every locale file."""
    own = {}
    main = os.path.join(cldr, "main")
    for name in sorted(os.listdir(main)):
        if not name.endswith(".xml"):
            continue
        loc = name[:-4]
        numbers = ET.parse(os.path.join(main, name)).getroot().find("numbers")
        values = {}
        if numbers is not None:
            mg = text_of(numbers.find("minimumGroupingDigits"))
            if mg:
                values["minGrouping"] = int(mg)
            for sym in numbers.findall("symbols"):
                if sym.get("numberSystem") != "latn":
                    continue
                for field in ("decimal", "group", "percentSign"):
                    v = text_of(sym.find(field))
                    if v is not None:
                        values[field] = v
            for fmts in numbers.findall("decimalFormats"):
                if fmts.get("numberSystem") != "latn":
                    continue
                for length in fmts.findall("decimalFormatLength"):
                    if length.get("type") is None:
                        v = text_of(length.find("decimalFormat/pattern"))
                        if v is not None:
                            values["decimalPattern"] = v
            for fmts in numbers.findall("percentFormats"):
                if fmts.get("numberSystem") != "latn":
                    continue
                for length in fmts.findall("percentFormatLength"):
                    if length.get("type") is None:
                        v = text_of(length.find("percentFormat/pattern"))
                        if v is not None:
                            values["percentPattern"] = v
        own[tag(loc)] = values
    return own


def parent_of(t, parents):
    if t in parents:
        return parents[t]
    if "-" in t:
        return t.rsplit("-", 1)[0]
    return ""


def resolved_numbers(cldr, parents):
    own = number_data(cldr)
    cache = {}

    def resolve(t):
        if t in cache:
            return cache[t]
        base = dict(resolve(parent_of(t, parents))) if t else {}
        base.update(own.get(t, {}))
        cache[t] = base
        return base

    rows = []
    for t in sorted(own):
        r = resolve(t)
        primary, secondary = grouping_sizes(r["decimalPattern"])
        # The percent pattern keeps only its prefix and suffix around the number.
        pp = r["percentPattern"].split(";")[0].replace("%", r["percentSign"])
        start = min(pp.find(c) for c in "#0" if pp.find(c) >= 0)
        end = max(pp.rfind(c) for c in "#0") + 1
        row = (r["decimal"], r["group"], r.get("minGrouping", 1), primary, secondary,
               pp[:start], pp[end:])
        rows.append((t, row))
    # Keep a locale only where it differs from what its parent resolves to; the
    # runtime walks the same parent chain.
    table = dict(rows)
    return [(t, row) for t, row in rows if not t or table.get(parent_of(t, parents)) != row]


def rtl_scripts(cldr):
    out = []
    with open(os.path.join(cldr, "properties", "scriptMetadata.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if len(fields) > 6 and fields[6] == "YES":
                out.append(fields[0])
    return sorted(out)


def generate(cldr):
    likely = likely_subtags(cldr)
    parents = parent_locales(cldr)
    cardinal_sets, cardinal_locales = plural_rules(cldr, "plurals.xml")
    ordinal_sets, ordinal_locales = plural_rules(cldr, "ordinals.xml")
    paradigms, variables, rules = language_matching(cldr)
    numbers = resolved_numbers(cldr, dict(parents))
    rtl = rtl_scripts(cldr)

    o = []
    w = o.append
    w("// Generated by tools/gen-cldr/gen_cldr.py from CLDR 41 (Debian unicode-cldr-core).")
    w("// Do not edit; run the script again.")
    w("// clang-format off")
    w('#include "weft/i18n/cldr_data.h"')
    w("")
    w("namespace weft::i18n::cldr {")
    w("namespace {")
    w("")
    w("constexpr Pair kLikelySubtagsData[] = {")
    for k, v in likely:
        w("    {%s, %s}," % (cstr(k), cstr(v)))
    w("};")
    w("")
    w("constexpr Pair kParentLocalesData[] = {")
    for k, v in parents:
        w("    {%s, %s}," % (cstr(k), cstr(v)))
    w("};")
    for name, sets, locales in (("Cardinal", cardinal_sets, cardinal_locales),
                                ("Ordinal", ordinal_sets, ordinal_locales)):
        w("")
        w("constexpr std::string_view k%sRuleSetsData[] = {" % name)
        for s in sets:
            w("    %s," % cstr(s))
        w("};")
        w("")
        w("constexpr RuleSetIndex k%sLocalesData[] = {" % name)
        for k, v in locales:
            w("    {%s, %d}," % (cstr(k), v))
        w("};")
    w("")
    w("constexpr std::string_view kParadigmLocalesData[] = {")
    for p in paradigms:
        w("    %s," % cstr(p))
    w("};")
    w("")
    w("constexpr Pair kMatchVariablesData[] = {")
    for k, v in variables:
        w("    {%s, %s}," % (cstr(k), cstr(v)))
    w("};")
    w("")
    w("constexpr MatchRule kMatchRulesData[] = {")
    for d, s, dist, oneway in rules:
        w("    {%s, %s, %d, %s}," % (cstr(tag(d)), cstr(tag(s)), dist,
                                     "true" if oneway else "false"))
    w("};")
    w("")
    w("constexpr NumberSymbols kNumberSymbolsData[] = {")
    for t, (dec, grp, mg, prim, sec, pre, suf) in numbers:
        w("    {%s, %s, %s, %d, %d, %d, %s, %s}," % (cstr(t), cstr(dec), cstr(grp), mg, prim, sec,
                                                   cstr(pre), cstr(suf)))
    w("};")
    w("")
    w("constexpr std::string_view kRightToLeftScriptsData[] = {")
    for s in rtl:
        w("    %s," % cstr(s))
    w("};")
    w("")
    w("}  // namespace")
    w("")
    for name, typ in (("LikelySubtags", "Pair"), ("ParentLocales", "Pair"),
                      ("CardinalRuleSets", "std::string_view"), ("CardinalLocales", "RuleSetIndex"),
                      ("OrdinalRuleSets", "std::string_view"), ("OrdinalLocales", "RuleSetIndex"),
                      ("ParadigmLocales", "std::string_view"), ("MatchVariables", "Pair"),
                      ("MatchRules", "MatchRule"), ("NumberSymbols", "NumberSymbols"),
                      ("RightToLeftScripts", "std::string_view")):
        w("const std::span<const %s> k%s = k%sData;" % (typ, name, name))
    w("")
    w("}  // namespace weft::i18n::cldr")
    return "\n".join(o) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cldr", default=DEFAULT_CLDR)
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    text = generate(args.cldr)
    if args.check:
        try:
            with open(args.out, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            print("gen-cldr: %s" % e, file=sys.stderr)
            return 1
        if current != text:
            diff = difflib.unified_diff(current.splitlines(), text.splitlines(), args.out,
                                        "regenerated", lineterm="", n=1)
            for i, line in enumerate(diff):
                if i >= 40:
                    print("...", file=sys.stderr)
                    break
                print(line, file=sys.stderr)
            print("gen-cldr: %s is stale; run tools/gen-cldr/gen_cldr.py" % args.out,
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
