#!/usr/bin/env python3
"""Draws the profile icons and the sixteen category icons as SVG files.

Every icon is a 32x32 rounded tile in its family's colour with a white
pictogram and, for profile icons, a short label in a 3x5 pixel font, so the
labels stay crisp without depending on the fonts of the machine. Output:

    profiles/icons/profile/<ICON NAME>.svg
    profiles/icons/category/<NN>.svg   (NN = category number, 00 to 15)

Run from anywhere: python3 tools/make_profile_icons.py [--check]
"""
import os
import sys

# ---------------------------------------------------------------- pixel font

GLYPHS = {
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'C': ['.##', '#..', '#..', '#..', '.##'], 'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'E': ['###', '#..', '##.', '#..', '###'], 'F': ['###', '#..', '##.', '#..', '#..'],
    'G': ['.##', '#..', '#.#', '#.#', '.##'], 'H': ['#.#', '#.#', '###', '#.#', '#.#'],
    'I': ['###', '.#.', '.#.', '.#.', '###'], 'J': ['..#', '..#', '..#', '#.#', '.#.'],
    'K': ['#.#', '#.#', '##.', '#.#', '#.#'], 'L': ['#..', '#..', '#..', '#..', '###'],
    'M': ['#...#', '##.##', '#.#.#', '#...#', '#...#'], 'N': ['#..#', '##.#', '#.##', '#..#', '#..#'],
    'O': ['###', '#.#', '#.#', '#.#', '###'], 'P': ['##.', '#.#', '##.', '#..', '#..'],
    'Q': ['.#.', '#.#', '#.#', '##.', '.##'], 'R': ['##.', '#.#', '##.', '#.#', '#.#'],
    'S': ['.##', '#..', '.#.', '..#', '##.'], 'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'U': ['#.#', '#.#', '#.#', '#.#', '###'], 'V': ['#.#', '#.#', '#.#', '#.#', '.#.'],
    'W': ['#...#', '#...#', '#.#.#', '##.##', '#...#'], 'X': ['#.#', '#.#', '.#.', '#.#', '#.#'],
    'Y': ['#.#', '#.#', '.#.', '.#.', '.#.'], 'Z': ['###', '..#', '.#.', '#..', '###'],
    '0': ['.#.', '#.#', '#.#', '#.#', '.#.'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['##.', '..#', '.#.', '#..', '###'], '3': ['##.', '..#', '.#.', '..#', '##.'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '##.', '..#', '##.'],
    '6': ['.##', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '##.'],
    '!': ['#', '#', '#', '.', '#'], ' ': ['.', '.', '.', '.', '.'], '-': ['...', '...', '###', '...', '...'],
}


def text_width(text):
    return sum(len(GLYPHS[c][0]) for c in text) + (len(text) - 1)


def pixel_text(text, cx, top, unit, colour='#fff'):
    """Rects of the text centred on cx; one rect per horizontal run of pixels."""
    x = cx - text_width(text) * unit / 2
    parts = []
    for c in text:
        rows = GLYPHS[c]
        for r, row in enumerate(rows):
            col = 0
            while col < len(row):
                if row[col] == '#':
                    start = col
                    while col < len(row) and row[col] == '#':
                        col += 1
                    parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                                 % (x + start * unit, top + r * unit, (col - start) * unit, unit, colour))
                else:
                    col += 1
        x += (len(rows[0]) + 1) * unit
    return ''.join(parts)


def label(text, top=20, height=10, width=28):
    """The label row of a profile icon; the unit shrinks for long labels."""
    # Whole font pixels of 2 units wherever the label fits in the tile (up to
    # 15 columns), else the largest half unit that fits the width.
    unit = 2.0 if text_width(text) <= 15 else max(1.0, int(min(height / 5, width / text_width(text)) * 2) / 2)
    # Font pixels of 2 units start on even coordinates, so they fall on whole
    # pixels at 16 and 32 px.
    left = 16 - text_width(text) * unit / 2
    y = top + (height - 5 * unit) / 2
    if unit == 2:
        left = 2 * round(left / 2)
        y = 2 * round(y / 2)
    else:
        left = round(left)
        y = round(y)
    return pixel_text(text, left + text_width(text) * unit / 2, y, unit)

# ---------------------------------------------------------------- pictograms
# Each draws white shapes inside the box (x, y, w, h); details use the tile
# colour `c` so they read as cut-outs.

W = '#fff'


def film(x, y, w, h, c):
    holes = ''
    for i in range(3):
        hx = x + w * (0.1 + i * 0.3)
        holes += '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (hx, y + h * 0.09, w * 0.2, h * 0.17, c)
        holes += '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>' % (hx, y + h * 0.74, w * 0.2, h * 0.17, c)
    frame = '<rect x="%g" y="%g" width="%g" height="%g" fill="%s" opacity="0.55"/>' % (
        x + w * 0.1, y + h * 0.33, w * 0.8, h * 0.34, c)
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, h * 0.08, W) + holes + frame


def note(x, y, w, h, c):
    # A pair of beamed eighth notes.
    s = h / 14.0
    return ('<path d="M{a} {b} L{a} {d} M{e} {f} L{e} {g}" stroke="#fff" stroke-width="{sw}" fill="none"/>'
            '<path d="M{a0} {b0} L{e1} {f0} L{e1} {f1} L{a0} {b1} Z" fill="#fff"/>'
            '<ellipse cx="{h1x}" cy="{h1y}" rx="{rx}" ry="{ry}" fill="#fff" transform="rotate(-20 {h1x} {h1y})"/>'
            '<ellipse cx="{h2x}" cy="{h2y}" rx="{rx}" ry="{ry}" fill="#fff" transform="rotate(-20 {h2x} {h2y})"/>'
            ).format(a=x + w * 0.38, b=y + 2 * s, d=y + 11 * s, e=x + w * 0.82, f=y + 0.5 * s, g=y + 9.5 * s,
                     sw=1.6 * s, a0=x + w * 0.38 - 0.8 * s, b0=y + 1.6 * s, b1=y + 4.4 * s, e1=x + w * 0.82 + 0.8 * s,
                     f0=y + 0.1 * s, f1=y + 2.9 * s, h1x=x + w * 0.38 - 2.0 * s, h1y=y + 11.4 * s,
                     h2x=x + w * 0.82 - 2.0 * s, h2y=y + 9.9 * s, rx=2.6 * s, ry=1.9 * s)


def rounded(x, y, w, h, r, fill):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, r, fill)


def portrait(x, y, w, h):
    """The largest 5:9 portrait box centred in the area."""
    bh = h
    bw = bh * 0.56
    if bw > w:
        bw = w
        bh = bw / 0.56
    return x + (w - bw) / 2, y + (h - bh) / 2, bw, bh


def landscape(x, y, w, h, ratio=1.4):
    bw = w
    bh = bw / ratio
    if bh > h:
        bh = h
        bw = bh * ratio
    return x + (w - bw) / 2, y + (h - bh) / 2, bw, bh


def phone(x, y, w, h, c):
    bx, by, bw, bh = portrait(x, y, w, h)
    return (rounded(bx, by, bw, bh, bw * 0.18, W) + rounded(bx + bw * 0.12, by + bh * 0.13, bw * 0.76, bh * 0.66, 0, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw / 2, by + bh * 0.89, bw * 0.08, c))


def qwerty(x, y, w, h, c):
    bx, by, bw, bh = portrait(x, y, w, h)
    keys = ''
    for row in range(3):
        for col in range(3):
            keys += rounded(bx + bw * (0.14 + col * 0.26), by + bh * (0.56 + row * 0.13), bw * 0.2, bh * 0.08, 0, c)
    return (rounded(bx, by, bw, bh, bw * 0.18, W) + rounded(bx + bw * 0.12, by + bh * 0.09, bw * 0.76, bh * 0.38, 0, c)
            + keys)


def tablet(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 1.35)
    return (rounded(bx, by, bw, bh, bh * 0.12, W) + rounded(bx + bw * 0.12, by + bh * 0.12, bw * 0.72, bh * 0.76, 0, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw * 0.92, by + bh / 2, bh * 0.06, c))


def player(x, y, w, h, c, slim=False):
    bx, by, bw, bh = portrait(x, y, w, h)
    if slim:
        bx += bw * 0.12
        bw *= 0.76
    return (rounded(bx, by, bw, bh, bw * 0.16, W) + rounded(bx + bw * 0.14, by + bh * 0.08, bw * 0.72, bh * 0.36, 0, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
            % (bx + bw / 2, by + bh * 0.72, bw * 0.26, c, bw * 0.13))


def shuffle(x, y, w, h, c):
    s = min(w, h)
    bx, by = x + (w - s) / 2, y + (h - s) / 2
    return (rounded(bx, by, s, s, s * 0.2, W) + '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
            % (bx + s / 2, by + s / 2, s * 0.27, c, s * 0.14))


def tv(x, y, w, h, c, antenna=False, play=False):
    bx, by, bw, bh = landscape(x, y, w, h, 1.3)
    sh = bh * 0.8
    out = ''
    if antenna:
        sh = bh * 0.72
        top = by + bh * 0.16
        out += ('<path d="M%g %g L%g %g L%g %g" stroke="#fff" stroke-width="%g" fill="none"/>'
                % (bx + bw * 0.3, by, bx + bw / 2, top, bx + bw * 0.7, by, bw * 0.07))
        by = top
    out += rounded(bx, by, bw, sh, sh * 0.1, W) + rounded(bx + bw * 0.08, by + sh * 0.11, bw * 0.84, sh * 0.78, 0, c)
    out += rounded(bx + bw * 0.3, by + sh + bh * 0.04, bw * 0.4, bh * 0.1, bh * 0.04, W)
    if play:
        cx, cy, r = bx + bw / 2, by + sh / 2, sh * 0.24
        out += '<path d="M%g %g L%g %g L%g %g Z" fill="#fff"/>' % (cx - r * 0.7, cy - r, cx + r, cy, cx - r * 0.7, cy + r)
    return out


def box(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 2.6)
    return (rounded(bx, by, bw, bh, bh * 0.3, W)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw * 0.82, by + bh / 2, bh * 0.12, c)
            + rounded(bx + bw * 0.12, by + bh * 0.42, bw * 0.4, bh * 0.16, 0, c))


def disc(x, y, w, h, c):
    r = min(w, h) / 2
    cx, cy = x + w / 2, y + h / 2
    return ('<circle cx="%g" cy="%g" r="%g" fill="#fff"/>' % (cx, cy, r)
            + '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g" opacity="0.45"/>'
            % (cx, cy, r * 0.62, c, r * 0.1)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r * 0.22, c))


def camcorder(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 1.7)
    body_w = bw * 0.68
    return (rounded(bx, by + bh * 0.1, body_w, bh * 0.8, bh * 0.14, W)
            + '<path d="M%g %g L%g %g L%g %g L%g %g Z" fill="#fff"/>'
            % (bx + body_w + bw * 0.04, by + bh * 0.5, bx + bw, by + bh * 0.12, bx + bw, by + bh * 0.88,
               bx + body_w + bw * 0.04, by + bh * 0.5)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + body_w * 0.3, by + bh * 0.5, bh * 0.2, c))


def gamepad(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 1.7)
    u = bw / 17.0
    body = ('<path d="M{x0} {y0} H{x1} C{x2} {y0} {x3} {y1} {x3} {y2} C{x3} {y3} {x4} {y3} {x5} {y4} L{x6} {y5} '
            'H{x7} L{x8} {y4} C{x9} {y3} {x10} {y3} {x10} {y2} C{x10} {y1} {x11} {y0} {x12} {y0} Z" fill="#fff"/>'
            ).format(x0=bx + 4 * u, x1=bx + 13 * u, x2=bx + 16 * u, x3=bx + 17 * u, x4=bx + 15.5 * u, x5=bx + 14 * u,
                     x6=bx + 11.5 * u, x7=bx + 5.5 * u, x8=bx + 3 * u, x9=bx + 1.5 * u, x10=bx, x11=bx + 1 * u,
                     x12=bx + 4 * u, y0=by + 0.5 * u, y1=by + 2 * u, y2=by + 5.5 * u, y3=by + 9.8 * u,
                     y4=by + 8.5 * u, y5=by + 6.5 * u)
    dpad = (rounded(bx + 2.6 * u, by + 3.5 * u, 3.6 * u, 1.2 * u, 0, c) + rounded(bx + 3.8 * u, by + 2.3 * u, 1.2 * u, 3.6 * u, 0, c))
    buttons = ''.join('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + px * u, by + py * u, 0.75 * u, c)
                      for px, py in ((12.5, 2.6), (14.2, 4.1), (10.8, 4.1), (12.5, 5.6)))
    return body + dpad + buttons


def handheld(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 2.3)
    return (rounded(bx, by, bw, bh, bh * 0.45, W) + rounded(bx + bw * 0.25, by + bh * 0.16, bw * 0.5, bh * 0.68, 0, c)
            + rounded(bx + bw * 0.07, by + bh * 0.42, bw * 0.12, bh * 0.16, 0, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw * 0.87, by + bh * 0.5, bh * 0.1, c))


def remote(x, y, w, h, c):
    bh = h
    bw = bh * 0.34
    bx, by = x + (w - bw) / 2, y
    return (rounded(bx, by, bw, bh, bw * 0.35, W)
            + rounded(bx + bw * 0.38, by + bh * 0.12, bw * 0.24, bh * 0.18, 0, c)
            + rounded(bx + bw * 0.2, by + bh * 0.18, bw * 0.6, bh * 0.06, 0, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw / 2, by + bh * 0.45, bw * 0.2, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw / 2, by + bh * 0.72, bw * 0.1, c)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw / 2, by + bh * 0.84, bw * 0.1, c))


def play(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 1.45)
    cx, cy, r = bx + bw / 2, by + bh / 2, bh * 0.28
    return (rounded(bx, by, bw, bh, bh * 0.28, W)
            + '<path d="M%g %g L%g %g L%g %g Z" fill="%s"/>' % (cx - r * 0.75, cy - r, cx + r, cy, cx - r * 0.75, cy + r, c))


def clock(x, y, w, h, c):
    r = min(w, h) / 2
    cx, cy = x + w / 2, y + h / 2
    return ('<circle cx="%g" cy="%g" r="%g" fill="#fff"/>' % (cx, cy, r)
            + '<path d="M%g %g L%g %g L%g %g" stroke="%s" stroke-width="%g" fill="none" stroke-linecap="round"/>'
            % (cx, cy - r * 0.65, cx, cy, cx + r * 0.5, cy + r * 0.3, c, r * 0.18))


def window(x, y, w, h, c):
    bx, by, bw, bh = landscape(x, y, w, h, 1.25)
    return (rounded(bx, by, bw, bh, bh * 0.1, W) + rounded(bx + bw * 0.08, by + bh * 0.26, bw * 0.84, bh * 0.64, 0, c)
            + ''.join('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (bx + bw * (0.12 + i * 0.1), by + bh * 0.13, bh * 0.045, c)
                      for i in range(3))
            + rounded(bx + bw * 0.16, by + bh * 0.36, bw * 0.3, bh * 0.44, 0, W)
            + rounded(bx + bw * 0.54, by + bh * 0.36, bw * 0.3, bh * 0.14, 0, W)
            + rounded(bx + bw * 0.54, by + bh * 0.58, bw * 0.3, bh * 0.14, 0, W))


def star(x, y, w, h, c):
    import math
    r = min(w, h) / 2
    cx, cy = x + w / 2, y + h / 2 + r * 0.08
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append('%g %g' % (cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return '<path d="M%s Z" fill="#fff"/>' % ' L'.join(pts)


def big_text(text):
    def draw(x, y, w, h, c):
        unit = min(h / 5, w / text_width(text))
        unit = max(1.0, int(unit * 2) / 2)
        return pixel_text(text, x + w / 2, y + (h - 5 * unit) / 2, unit)
    return draw


PICTOGRAMS = dict(film=film, note=note, phone=phone, qwerty=qwerty, tablet=tablet, player=player,
                  nano=lambda *a: player(*a, slim=True), shuffle=shuffle, tv=tv,
                  tvantenna=lambda *a: tv(*a, antenna=True), tvplay=lambda *a: tv(*a, play=True), box=box,
                  disc=disc, camcorder=camcorder, gamepad=gamepad, handheld=handheld, remote=remote, play=play,
                  clock=clock, window=window, star=star)

# ---------------------------------------------------------------- families

FAMILIES = {  # top and bottom colour of the tile
    'video': ('#4a8ee6', '#1d4f9c'),
    'hd': ('#8b52d6', '#4a2384'),
    'audio': ('#3bb368', '#1a6b39'),
    'tv': ('#ee8a3a', '#b0500f'),
    'online': ('#e8484a', '#9c1f22'),
    'facebook': ('#4a6bb0', '#263f78'),
    'yahoo': ('#8e24ad', '#4f0866'),
    'apple': ('#98a2ad', '#4a525c'),
    'android': ('#8fc21f', '#517a08'),
    'blackberry': ('#4b525c', '#121519'),
    'nokia': ('#22a7bd', '#0c5f6e'),
    'game': ('#4256b8', '#1a2356'),
    'xbox': ('#55ab34', '#2a6616'),
    'wii': ('#58b6ea', '#1f6fa5'),
    'app': ('#e0ac22', '#985f06'),
    'user': ('#d1508d', '#852050'),
    'recent': ('#6f8296', '#34414f'),
}

# name: (family, pictogram, label)
PROFILE_ICONS = {
    # containers and video formats
    '3GP': ('video', 'phone', '3GP'), 'ASF': ('video', 'film', 'ASF'), 'AVI': ('video', 'film', 'AVI'),
    'MKV': ('video', 'film', 'MKV'), 'MOV': ('video', 'film', 'MOV'), 'MP4': ('video', 'film', 'MP4'),
    'MPG': ('video', 'film', 'MPG'), 'WMV': ('video', 'film', 'WMV'),
    'FLV': ('online', 'film', 'FLV'), 'SWF': ('online', 'film', 'SWF'), 'WEBM': ('online', 'film', 'WEBM'),
    # high definition
    'HDASF': ('hd', 'HD', 'ASF'), 'HDAVI': ('hd', 'HD', 'AVI'), 'HDMKV': ('hd', 'HD', 'MKV'),
    'HDMOV': ('hd', 'HD', 'MOV'), 'HDMP4': ('hd', 'HD', 'MP4'), 'HDMPEG': ('hd', 'HD', 'MPEG'),
    'HDTS': ('hd', 'HD', 'TS'), 'HDVOB': ('hd', 'HD', 'VOB'), 'HDWMV': ('hd', 'HD', 'WMV'),
    # audio
    'AAC': ('audio', 'note', 'AAC'), 'AC3': ('audio', 'note', 'AC3'), 'AIFF': ('audio', 'note', 'AIFF'),
    'AU': ('audio', 'note', 'AU'), 'FLAC': ('audio', 'note', 'FLAC'), 'M4A': ('audio', 'note', 'M4A'),
    'MKA': ('audio', 'note', 'MKA'), 'MP3': ('audio', 'note', 'MP3'), 'OGG': ('audio', 'note', 'OGG'),
    'WAV': ('audio', 'note', 'WAV'), 'WMA': ('audio', 'note', 'WMA'),
    # television
    'PAL': ('tv', 'tvantenna', 'PAL'), 'NTSC': ('tv', 'tvantenna', 'NTSC'), 'SECAM': ('tv', 'tvantenna', 'SEC'),
    'DV': ('tv', 'camcorder', 'DV'), 'VOB': ('tv', 'disc', 'DVD'),
    # web sites
    'YOUTUBE': ('online', 'play', 'TUBE'), 'YOUTUBEHD': ('online', 'play', 'HD'),
    'FACEBOOK': ('facebook', 'F', ''), 'YAHOO': ('yahoo', 'Y!', ''),
    # Apple
    'IPAD': ('apple', 'tablet', ''), 'IPAD2': ('apple', 'tablet', '2'), 'IPAD2HD': ('apple', 'tablet', '2 HD'),
    'IPADHD': ('apple', 'tablet', 'HD'), 'IPADTV': ('apple', 'tablet', 'TV'),
    'IPHONE': ('apple', 'phone', ''), 'IPHONE3G': ('apple', 'phone', '3G'), 'IPHONE3GS': ('apple', 'phone', '3GS'),
    'IPHONE4': ('apple', 'phone', '4'), 'IPHONE4HD': ('apple', 'phone', '4 HD'), 'IPHONE5': ('apple', 'phone', '5'),
    'IPHONE5HD': ('apple', 'phone', '5 HD'), 'IPHONE51080P': ('apple', 'phone', '1080'),
    'IPODCLASSIC': ('apple', 'player', ''), 'IPODMINI': ('apple', 'player', 'MINI'),
    'IPODNANO': ('apple', 'nano', 'NANO'), 'IPODSHUFFLE': ('apple', 'shuffle', ''),
    'IPODTOUCH': ('apple', 'phone', 'TCH'), 'IPODTOUCH4': ('apple', 'phone', 'T4'),
    'IPODTOUCH4HD': ('apple', 'phone', 'T4HD'),
    'APPLETV': ('apple', 'box', 'TV'), 'APPLETVHD': ('apple', 'box', 'HD'),
    # Android
    'ANDROIDHTC': ('android', 'phone', 'HTC'), 'ANDROIDLG': ('android', 'phone', 'LG'),
    'ANDROIDMOTO': ('android', 'phone', 'MOT'), 'ANDROIDSAM': ('android', 'phone', 'SAM'),
    'ANDROIDPAD': ('android', 'tablet', ''), 'ANDROIDPADHD': ('android', 'tablet', 'HD'),
    'ICONGALAXY2': ('android', 'phone', 'S2'), 'ICONSENSATION': ('android', 'phone', 'SENS'),
    'ICONXOOM': ('android', 'tablet', 'XOOM'), 'ICONKFIRE': ('android', 'tablet', 'FIRE'),
    'ICONFLYER': ('android', 'tablet', 'FLYR'), 'ICONXARC': ('android', 'phone', 'ARC'),
    # BlackBerry
    'B880': ('blackberry', 'qwerty', '8800'), 'BOLDS': ('blackberry', 'qwerty', 'BOLD'),
    'CURVES': ('blackberry', 'qwerty', 'CURV'), 'PEARLS': ('blackberry', 'qwerty', 'PRL'),
    'PEARLFLIP': ('blackberry', 'qwerty', 'FLIP'), 'STORMS': ('blackberry', 'phone', 'STRM'),
    'STYLES': ('blackberry', 'qwerty', 'STYL'), 'TOURS': ('blackberry', 'qwerty', 'TOUR'),
    'ICON9810': ('blackberry', 'qwerty', '9810'), 'ICON9850': ('blackberry', 'phone', '9850'),
    'ICON9860': ('blackberry', 'phone', '9860'), 'ICON9900': ('blackberry', 'qwerty', '9900'),
    'PALYBOOK': ('blackberry', 'tablet', 'BOOK'),
    # Nokia
    'C7': ('nokia', 'phone', 'C7'), 'E700': ('nokia', 'phone', 'E7'), 'E73': ('nokia', 'qwerty', 'E73'),
    'E90': ('nokia', 'qwerty', 'E90'), 'N8': ('nokia', 'phone', 'N8'), 'N97': ('nokia', 'phone', 'N97'),
    'N98': ('nokia', 'phone', 'MINI'), 'N900': ('nokia', 'qwerty', 'N900'), 'ICONN9': ('nokia', 'phone', 'N9'),
    'ICONN950': ('nokia', 'qwerty', 'N950'), 'ICONX7': ('nokia', 'phone', 'X7'), 'X3': ('nokia', 'qwerty', 'X3'),
    'X6': ('nokia', 'phone', 'X6'), 'N530': ('nokia', 'phone', '5530'), 'N580': ('nokia', 'phone', '5800'),
    'T980': ('nokia', 'phone', 'T980'),
    # game hardware
    'PSP': ('game', 'handheld', 'PSP'), 'PS3': ('game', 'gamepad', 'PS3'), 'PS3HD': ('game', 'gamepad', 'HD'),
    'XBOX': ('xbox', 'gamepad', '360'), 'XBOXHD': ('xbox', 'gamepad', 'HD'), 'WII': ('wii', 'remote', 'WII'),
    # today's codecs and devices
    'HEVC': ('video', 'film', 'HEVC'), 'HEVC10': ('video', 'film', 'H10'), 'AV1': ('video', 'film', 'AV1'),
    'VP9': ('online', 'film', 'VP9'), 'FFV1': ('app', 'film', 'FFV1'),
    'OPUS': ('audio', 'note', 'OPUS'), 'ALAC': ('audio', 'note', 'ALAC'), 'FLAC24': ('audio', 'note', 'F24'),
    'WAV24': ('audio', 'note', 'W24'),
    'UHD': ('hd', 'HD', '4K'), 'UHDAV1': ('hd', 'HD', 'AV1'), 'HDHEVC': ('hd', 'HD', 'HEVC'),
    'YOUTUBE4K': ('online', 'play', '4K'), 'VERTICAL': ('online', 'phone', 'VERT'), 'CHAT': ('online', 'phone', 'MB'),
    'IPHONEHEVC': ('apple', 'phone', 'HEVC'), 'IPADHEVC': ('apple', 'tablet', 'HEVC'),
    'APPLETV4K': ('apple', 'box', '4K'), 'ANDROIDHEVC': ('android', 'phone', 'HEVC'),
    'CONSOLE': ('game', 'gamepad', '4K'),
}

# number: (family, pictogram)
CATEGORY_ICONS = {
    0: ('recent', 'clock'), 1: ('video', 'film'), 2: ('audio', 'note'), 3: ('tv', 'tvantenna'),
    4: ('hd', 'HD'), 5: ('online', 'play'), 6: ('apple', 'tablet'), 7: ('apple', 'player'),
    8: ('apple', 'phone'), 9: ('apple', 'tvplay'), 10: ('android', 'phone'), 11: ('blackberry', 'qwerty'),
    12: ('nokia', 'qwerty'), 13: ('game', 'gamepad'), 14: ('app', 'window'), 15: ('user', 'star'),
}

# ---------------------------------------------------------------- output


def svg(family, body):
    top, bottom = FAMILIES[family]
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>'
            '<rect x="0.5" y="0.5" width="31" height="31" rx="6" fill="url(#g)" stroke="%s" stroke-width="1"/>'
            '%s</svg>\n' % (top, bottom, bottom, body))


def pictogram(name, box, colour):
    if name in PICTOGRAMS:
        return PICTOGRAMS[name](*box, colour)
    return big_text(name)(*box, colour)


def profile_svg(family, pict, text):
    colour = FAMILIES[family][1]
    if not text:
        return svg(family, pictogram(pict, (4, 4, 24, 24), colour))
    return svg(family, pictogram(pict, (5, 3, 22, 15), colour) + label(text))


def category_svg(family, pict):
    return svg(family, pictogram(pict, (3, 3, 26, 26), FAMILIES[family][1]))


def outputs():
    files = {}
    for name, (family, pict, text) in PROFILE_ICONS.items():
        files['profile/%s.svg' % name] = profile_svg(family, pict, text)
    for number, (family, pict) in CATEGORY_ICONS.items():
        files['category/%02d.svg' % number] = category_svg(family, pict)
    return files


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'profiles', 'icons')
    stale = []
    for rel, text in sorted(outputs().items()):
        path = os.path.join(root, rel)
        if '--check' in sys.argv:
            if not os.path.exists(path) or open(path).read() != text:
                stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', newline='\n') as f:
            f.write(text)
    if stale:
        raise SystemExit('icons not as tools/make_profile_icons.py draws them: ' + ', '.join(stale))
    if '--check' not in sys.argv:
        print('%d icons written to %s' % (len(outputs()), os.path.normpath(root)))


if __name__ == '__main__':
    main()
