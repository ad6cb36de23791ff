#!/usr/bin/python3
"""Makes the small fonts the text tests register (needs python3-fonttools).

weft-test-color.ttf ("Weft Test Color"): COLR/CPAL colour glyphs.
  U+2B50  a red square with a centre square in the text colour
  U+0031  a blue bar (a digit: text presentation unless U+FE0F follows)
  U+0041  a plain glyph
  U+FE0F  an empty, zero-width glyph
weft-test-variable.ttf ("Weft Test Variable"): a "wght" axis 100..900
  whose bar glyph (U+0049, U+006C) gets wider and advances further with weight.

Usage: gen_fonts.py [--check]   (--check: fail when the committed files differ)
"""
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.colorLib.builder import buildCOLR, buildCPAL

HERE = os.path.dirname(os.path.abspath(__file__))


def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def finish(fb, family):
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800,
                usWinDescent=200, achVendID="WEFT")
    fb.setupPost()


def save(fb):
    # Fixed times: equal input makes equal files.
    fb.updateHead(created=0, modified=0)
    fb.font.recalcTimestamp = False
    buf = io.BytesIO()
    fb.font.save(buf)
    return buf.getvalue()


def color_font():
    order = [".notdef", "space", "A", "one", "star", "vs16", "square", "inner", "bar"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x31: "one", 0x2B50: "star",
                          0xFE0F: "vs16"})
    glyphs = {
        ".notdef": rect(50, 0, 450, 700),
        "space": empty(),
        "A": rect(100, 0, 500, 700),
        "one": rect(200, 0, 400, 700),
        "star": rect(0, -200, 1000, 800),
        "vs16": empty(),
        "square": rect(0, -200, 1000, 800),
        "inner": rect(250, 50, 750, 550),
        "bar": rect(200, 0, 400, 700),
    }
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({
        ".notdef": (500, 50), "space": (300, 0), "A": (600, 100), "one": (600, 200),
        "star": (1000, 0), "vs16": (0, 0), "square": (1000, 0), "inner": (1000, 250),
        "bar": (600, 200)})
    finish(fb, "Weft Test Color")
    # Palette 0: red, blue. 0xFFFF is the text colour.
    fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
    fb.font["COLR"] = buildCOLR({"star": [("square", 0), ("inner", 0xFFFF)],
                                 "one": [("bar", 1)]}, version=0)
    return save(fb)


def variable_font():
    order = [".notdef", "space", "I"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x49: "I", 0x6C: "I"})
    # At the default weight (400) the bar is 100 units wide; the deltas make it
    # 20 at 100 and 500 at 900, and move the advance (phantom point) along.
    fb.setupGlyf({".notdef": rect(50, 0, 450, 700), "space": empty(), "I": rect(100, 0, 200, 700)})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (300, 0), "I": (300, 100)})
    finish(fb, "Weft Test Variable")
    fb.setupFvar(
        axes=[("wght", 100, 400, 900, "Weight")],
        instances=[
            {"stylename": "Thin", "location": {"wght": 100}},
            {"stylename": "Regular", "location": {"wght": 400}},
            {"stylename": "Bold", "location": {"wght": 700}},
            {"stylename": "Black", "location": {"wght": 900}},
        ])
    # Points: four corners (x0,y0) (x0,y1) (x1,y1) (x1,y0), then the four
    # phantom points (left side bearing, advance, top, bottom).
    def deltas(dw):
        return [(0, 0), (0, 0), (dw, 0), (dw, 0), (0, 0), (dw, 0), (0, 0), (0, 0)]
    fb.setupGvar({"I": [TupleVariation({"wght": (0, 1.0, 1.0)}, deltas(400)),
                        TupleVariation({"wght": (-1.0, -1.0, 0)}, deltas(-80))]})
    fb.setupStat([{"tag": "wght", "name": "Weight",
                   "values": [{"value": 100, "name": "Thin"},
                              {"value": 400, "name": "Regular", "flags": 0x2},
                              {"value": 700, "name": "Bold"},
                              {"value": 900, "name": "Black"}]}])
    return save(fb)


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for name, data in (("weft-test-color.ttf", color_font()),
                       ("weft-test-variable.ttf", variable_font())):
        path = os.path.join(HERE, name)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date (run gen_fonts.py):", ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
