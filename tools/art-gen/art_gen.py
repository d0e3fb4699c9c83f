#!/usr/bin/env python3
"""Writes the game's SVG art into content/art/.

Every picture is drawn here in code from a few shapes and the palette, so a colour or a shape changes in
one place and the files are regenerated:

    tools/art-gen/art_gen.py            # rewrites content/art/ from this script
    tools/art-gen/art_gen.py --check    # exits 1 when content/art/ differs from what it would write

Characters are one body per catalogue entry of content/settings/GameSettings.json in its BodyColor with
its own accent; the sprite names are the catalogue's ("characters/RedBlob/Running/2").
"""

import argparse
import colorsys
import json
import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
ART = ROOT / "content" / "art"
SETTINGS = ROOT / "content" / "settings" / "GameSettings.json"

# Frames per animation; the catalogue reads the same counts (client/meta/src/game_settings.cpp).
IDLE_FRAMES = 2
RUNNING_FRAMES = 4
JUMP_FRAMES = 1
FALL_FRAMES = 1


# ---------------------------------------------------------------------------------------------------- colour
def rgb(hex_colour):
    hex_colour = hex_colour.lstrip("#")
    return tuple(int(hex_colour[i:i + 2], 16) / 255 for i in (0, 2, 4))


def hexof(colour):
    return "#" + "".join(f"{max(0, min(255, round(c * 255))):02X}" for c in colour)


def shade(hex_colour, lightness=0.0, saturation=0.0):
    """The colour with its HLS lightness and saturation moved (by -1..1 of the way to 0 or 1)."""
    h, l, s = colorsys.rgb_to_hls(*rgb(hex_colour))
    l = l + (1 - l) * lightness if lightness > 0 else l * (1 + lightness)
    s = s + (1 - s) * saturation if saturation > 0 else s * (1 + saturation)
    return hexof(colorsys.hls_to_rgb(h, l, s))


def outline_of(hex_colour):
    """The outline of a fill: the same hue, much darker, never black."""
    return shade(hex_colour, -0.55, 0.1)


def mix(a, b, t):
    ca, cb = rgb(a), rgb(b)
    return hexof(tuple(x + (y - x) * t for x, y in zip(ca, cb)))


# ---------------------------------------------------------------------------------------------------- svg
def svg(width, height, body, stretch=False, defs=""):
    aspect = ' preserveAspectRatio="none"' if stretch else ""
    defs_block = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"{aspect}>{defs_block}{body}</svg>\n')


def fmt(value):
    return f"{value:.2f}".rstrip("0").rstrip(".")


def path_of(points, closed=True):
    text = "M" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in points)
    return text + (" Z" if closed else "")


OUT = {}


def put(name, text):
    OUT[name + ".svg"] = text


# ---------------------------------------------------------------------------------------------------- characters
ACCENTS = {
    "RedBlob": "cap",
    "BlueBlob": "headband",
    "GreenBlob": "sprout",
    "YellowBlob": "antenna",
    "PurpleBlob": "crown",
    "OrangeBlob": "headphones",
    "PinkBlob": "bow",
    "TealBlob": "scarf",
    "GhostBlob": "halo",
}
ACCENT_CYCLE = ["antenna", "cap", "bow", "sprout", "headband", "crown", "headphones", "scarf"]

# The character box: 120 x 140 units, the body a bean 76 wide and 92 tall standing on y = 134.
CW, CH = 120, 140
BODY_W, BODY_H = 76, 92
FEET_Y = 134


def accent_colour(kind, body):
    if kind in ("cap", "headband", "scarf"):
        return "#FFFFFF" if kind == "headband" else shade(body, -0.35)
    return {"sprout": "#6BBF59", "antenna": "#2B2D42", "crown": "#FFD166", "headphones": "#2B2D42",
            "bow": "#FFFFFF", "halo": "#FFE066"}[kind]


def accent_svg(kind, body, cx, top, stroke):
    """The accent drawn over the body whose top centre is (cx, top)."""
    colour = accent_colour(kind, body)
    line = outline_of(colour) if colour not in ("#2B2D42",) else "#1B1C2B"
    if kind == "cap":
        brim = f'<path d="M{cx - 4} {top + 14} Q{cx + 30} {top + 8} {cx + 44} {top + 18} Q{cx + 26} {top + 22} {cx - 4} {top + 20} Z" fill="{shade(colour, -0.2)}" stroke="{line}" stroke-width="{stroke}" stroke-linejoin="round"/>'
        dome = f'<path d="M{cx - 30} {top + 20} Q{cx - 28} {top - 10} {cx} {top - 10} Q{cx + 28} {top - 10} {cx + 30} {top + 18} Z" fill="{colour}" stroke="{line}" stroke-width="{stroke}" stroke-linejoin="round"/>'
        button = f'<circle cx="{cx}" cy="{top - 9}" r="4" fill="{shade(colour, 0.3)}"/>'
        return dome + brim + button
    if kind == "headband":
        knot = f'<path d="M{cx - 34} {top + 16} l-12 -8 l2 16 Z" fill="{colour}" stroke="{line}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        band = f'<path d="M{cx - 37} {top + 20} Q{cx} {top + 8} {cx + 37} {top + 20} L{cx + 37} {top + 30} Q{cx} {top + 18} {cx - 37} {top + 30} Z" fill="{colour}" stroke="{line}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        return knot + band
    if kind == "sprout":
        stem = f'<path d="M{cx} {top + 2} Q{cx + 2} {top - 10} {cx - 2} {top - 18}" fill="none" stroke="{shade(colour, -0.4)}" stroke-width="4" stroke-linecap="round"/>'
        left = f'<path d="M{cx - 2} {top - 14} Q{cx - 22} {top - 26} {cx - 26} {top - 10} Q{cx - 12} {top - 4} {cx - 2} {top - 14} Z" fill="{colour}" stroke="{outline_of(colour)}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        right = f'<path d="M{cx} {top - 16} Q{cx + 16} {top - 34} {cx + 26} {top - 20} Q{cx + 14} {top - 8} {cx} {top - 16} Z" fill="{shade(colour, 0.2)}" stroke="{outline_of(colour)}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        return stem + left + right
    if kind == "antenna":
        stalk = f'<path d="M{cx + 4} {top + 2} Q{cx + 8} {top - 12} {cx + 14} {top - 20}" fill="none" stroke="{colour}" stroke-width="4" stroke-linecap="round"/>'
        ball = f'<circle cx="{cx + 15}" cy="{top - 22}" r="7" fill="#FF4D5E" stroke="{outline_of("#FF4D5E")}" stroke-width="{stroke * 0.8}"/><circle cx="{cx + 13}" cy="{top - 24}" r="2.2" fill="#FFFFFF" opacity="0.8"/>'
        return stalk + ball
    if kind == "crown":
        points = [(cx - 20, top + 4), (cx - 22, top - 16), (cx - 10, top - 6), (cx, top - 20), (cx + 10, top - 6),
                  (cx + 22, top - 16), (cx + 20, top + 4)]
        crown = f'<path d="{path_of(points)}" fill="{colour}" stroke="{outline_of(colour)}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        gem = f'<circle cx="{cx}" cy="{top - 3}" r="3.5" fill="#FF4D5E"/>'
        return crown + gem
    if kind == "headphones":
        arc = f'<path d="M{cx - 36} {top + 30} Q{cx - 38} {top - 10} {cx} {top - 10} Q{cx + 38} {top - 10} {cx + 36} {top + 30}" fill="none" stroke="{colour}" stroke-width="6" stroke-linecap="round"/>'
        cups = "".join(f'<rect x="{x - 8}" y="{top + 20}" width="16" height="24" rx="7" fill="#4DA3FF" stroke="{line}" stroke-width="{stroke * 0.8}"/>' for x in (cx - 37, cx + 37))
        return arc + cups
    if kind == "bow":
        wings = (f'<path d="M{cx + 14} {top + 6} L{cx - 4} {top - 8} Q{cx - 8} {top + 6} {cx - 4} {top + 18} Z" fill="{colour}" stroke="#C2185B" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
                 f'<path d="M{cx + 14} {top + 6} L{cx + 32} {top - 8} Q{cx + 36} {top + 6} {cx + 32} {top + 18} Z" fill="{colour}" stroke="#C2185B" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>')
        knot = f'<circle cx="{cx + 14}" cy="{top + 6}" r="5" fill="#FFD166" stroke="#C2185B" stroke-width="{stroke * 0.6}"/>'
        return wings + knot
    if kind == "scarf":
        y = top + BODY_H * 0.56
        band = f'<path d="M{cx - 38} {y} Q{cx} {y + 10} {cx + 38} {y} L{cx + 38} {y + 11} Q{cx} {y + 21} {cx - 38} {y + 11} Z" fill="#FFD166" stroke="{outline_of("#FFD166")}" stroke-width="{stroke * 0.8}" stroke-linejoin="round"/>'
        tail = f'<path d="M{cx - 26} {y + 10} l-6 22 l12 -2 l2 -18 Z" fill="#FF9F43" stroke="{outline_of("#FF9F43")}" stroke-width="{stroke * 0.7}" stroke-linejoin="round"/>'
        return band + tail
    if kind == "halo":
        return f'<ellipse cx="{cx}" cy="{top - 12}" rx="22" ry="6" fill="none" stroke="{colour}" stroke-width="5"/><ellipse cx="{cx}" cy="{top - 12}" rx="22" ry="6" fill="none" stroke="#FFFFFF" stroke-width="1.5" opacity="0.8"/>'
    return ""


def bean_path(cx, top, width, height):
    """A jelly bean: rounder at the bottom, a little narrower at the top."""
    w, h = width / 2, height
    b = top + h
    return (f"M{fmt(cx)} {fmt(top)} "
            f"C{fmt(cx + w * 0.78)} {fmt(top)} {fmt(cx + w)} {fmt(top + h * 0.2)} {fmt(cx + w)} {fmt(top + h * 0.5)} "
            f"C{fmt(cx + w)} {fmt(top + h * 0.86)} {fmt(cx + w * 0.74)} {fmt(b)} {fmt(cx)} {fmt(b)} "
            f"C{fmt(cx - w * 0.74)} {fmt(b)} {fmt(cx - w)} {fmt(top + h * 0.86)} {fmt(cx - w)} {fmt(top + h * 0.5)} "
            f"C{fmt(cx - w)} {fmt(top + h * 0.2)} {fmt(cx - w * 0.78)} {fmt(top)} {fmt(cx)} {fmt(top)} Z")


def eyes_svg(cx, y, look=(3, 0), closed=False, wide=False, crossed=False):
    out = []
    for dx in (-15, 15):
        ex = cx + dx + 6  # the face looks to the right (+x)
        if crossed:
            out.append(f'<path d="M{ex - 7} {y - 7} L{ex + 7} {y + 7} M{ex + 7} {y - 7} L{ex - 7} {y + 7}" stroke="#2B2D42" stroke-width="4.5" stroke-linecap="round"/>')
        elif closed:
            out.append(f'<path d="M{ex - 9} {y + 1} Q{ex} {y + 8} {ex + 9} {y + 1}" fill="none" stroke="#2B2D42" stroke-width="4" stroke-linecap="round"/>')
        else:
            ry = 14 if wide else 12.5
            out.append(f'<ellipse cx="{ex}" cy="{y}" rx="10" ry="{ry}" fill="#FFFFFF" stroke="#2B2D42" stroke-width="2"/>')
            px, py = ex + look[0], y + look[1]
            out.append(f'<ellipse cx="{px}" cy="{py}" rx="{5.5 if wide else 6}" ry="{7 if wide else 8}" fill="#2B2D42"/>')
            out.append(f'<circle cx="{px + 2}" cy="{py - 3.5}" r="2.2" fill="#FFFFFF"/>')
    return "".join(out)


def limb(cx, cy, rx, ry, angle, colour, stroke):
    return (f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{rx}" ry="{ry}" transform="rotate({fmt(angle)} {fmt(cx)} {fmt(cy)})" '
            f'fill="{colour}" stroke="{outline_of(colour)}" stroke-width="{stroke}"/>')


def character_frame(entry_id, body, accent, pose, phase=0):
    """One frame: pose is idle, blink, run, jump or fall."""
    stroke = 4.5
    limb_colour = shade(body, -0.25)
    cx = CW / 2
    width, height = BODY_W, BODY_H
    lean = 0
    lift = 0
    if pose == "run":
        lean = 7
        lift = [0, -5, 0, -5][phase]
    elif pose == "jump":
        width, height = BODY_W * 0.92, BODY_H * 1.08
        lift = -4
    elif pose == "fall":
        width, height = BODY_W * 1.04, BODY_H * 0.97
    elif pose == "blink":
        pass
    top = FEET_Y - 8 - height + lift
    back, front = [], []

    # Feet and hands.
    if pose in ("idle", "blink"):
        back.append(limb(cx - 16, FEET_Y - 5, 12, 7, 0, limb_colour, stroke * 0.7))
        back.append(limb(cx + 18, FEET_Y - 5, 12, 7, 0, limb_colour, stroke * 0.7))
    elif pose == "run":
        # Four phases of a stride: (back foot, front foot) offsets and arm swing.
        steps = [(-20, 0, 18, -8), (-8, -8, 8, 0), (16, -8, -18, 0), (6, 0, -6, -8)][phase]
        back.append(limb(cx + steps[0], FEET_Y - 5 + steps[1], 12, 7, -10, limb_colour, stroke * 0.7))
        front.append(limb(cx + steps[2], FEET_Y - 5 + steps[3], 12, 7, 10, limb_colour, stroke * 0.7))
        swing = [18, 0, -18, 0][phase]
        back.append(limb(cx - 30, top + height * 0.62, 7, 11, 30 + swing, limb_colour, stroke * 0.7))
        front.append(limb(cx + 36, top + height * 0.62, 7, 11, -30 - swing, limb_colour, stroke * 0.7))
    elif pose == "jump":
        back.append(limb(cx - 12, FEET_Y - 8, 8, 11, 20, limb_colour, stroke * 0.7))
        back.append(limb(cx + 14, FEET_Y - 10, 8, 11, -20, limb_colour, stroke * 0.7))
        front.append(limb(cx - 36, top + 20, 7, 12, -35, limb_colour, stroke * 0.7))
        front.append(limb(cx + 38, top + 20, 7, 12, 35, limb_colour, stroke * 0.7))
    elif pose == "fall":
        back.append(limb(cx - 20, FEET_Y - 3, 8, 11, -25, limb_colour, stroke * 0.7))
        back.append(limb(cx + 22, FEET_Y - 3, 8, 11, 25, limb_colour, stroke * 0.7))
        front.append(limb(cx - 42, top + 12, 7, 12, -150, limb_colour, stroke * 0.7))
        front.append(limb(cx + 44, top + 12, 7, 12, 150, limb_colour, stroke * 0.7))

    bean = bean_path(cx, top, width, height)
    clip_id = f"body-{pose}-{phase}"
    defs = f'<clipPath id="{clip_id}"><path d="{bean}"/></clipPath>'
    ghost_opacity = ' fill-opacity="0.92"' if entry_id == "GhostBlob" else ""
    body_parts = [
        f'<path d="{bean}" fill="{body}"{ghost_opacity}/>',
        # One soft shade at the bottom and one soft highlight top left.
        f'<g clip-path="url(#{clip_id})"><ellipse cx="{cx + 6}" cy="{top + height * 1.05}" rx="{width * 0.62}" ry="{height * 0.34}" fill="{shade(body, -0.3)}" opacity="0.45"/>'
        f'<ellipse cx="{cx - width * 0.2}" cy="{top + height * 0.22}" rx="{width * 0.2}" ry="{height * 0.12}" transform="rotate(-25 {cx - width * 0.2} {top + height * 0.22})" fill="#FFFFFF" opacity="0.45"/></g>',
        f'<path d="{bean}" fill="none" stroke="{outline_of(body)}" stroke-width="{stroke}" stroke-linejoin="round"/>',
    ]
    look = (3, 0)
    if pose == "jump":
        look = (3, -3)
    elif pose == "fall":
        look = (2, 4)
    face = eyes_svg(cx, top + height * 0.36, look, closed=(pose == "blink"), wide=(pose == "fall"))
    # A small smile; an "o" while falling.
    mouth_y = top + height * 0.58
    if pose == "fall":
        face += f'<ellipse cx="{cx + 8}" cy="{mouth_y}" rx="5" ry="6" fill="#6B1F2A" stroke="#2B2D42" stroke-width="2"/>'
    else:
        face += f'<path d="M{cx} {mouth_y} Q{cx + 8} {mouth_y + 7} {cx + 16} {mouth_y}" fill="none" stroke="#2B2D42" stroke-width="3.5" stroke-linecap="round"/>'
        face += f'<ellipse cx="{cx - 18}" cy="{mouth_y - 2}" rx="6" ry="3.5" fill="#FF7AA2" opacity="0.5"/>'
    hat = accent_svg(accent, body, cx + 2, top, stroke)
    content = "".join(back) + "".join(body_parts) + face + hat + "".join(front)
    if lean:
        content = f'<g transform="rotate({lean} {cx} {FEET_Y})">{content}</g>'
    return svg(CW, CH, content, defs=defs)


def dead_body(entry_id, body, accent):
    stroke = 4.5
    cx, top = 50, 16
    bean = bean_path(cx, top, BODY_W, BODY_H)
    parts = [
        f'<path d="{bean}" fill="{body}" stroke="{outline_of(body)}" stroke-width="{stroke}" stroke-linejoin="round"/>',
        f'<ellipse cx="{cx - 15}" cy="{top + 20}" rx="14" ry="9" transform="rotate(-25 {cx - 15} {top + 20})" fill="#FFFFFF" opacity="0.4"/>',
        eyes_svg(cx - 6, top + BODY_H * 0.36, crossed=True),
        f'<path d="M{cx - 6} {top + 60} Q{cx + 2} {top + 54} {cx + 10} {top + 60}" fill="none" stroke="#2B2D42" stroke-width="3.5" stroke-linecap="round"/>',
        accent_svg(accent, body, cx, top, stroke),
    ]
    return svg(100, 112, "".join(parts))


def dead_limb(body, leg):
    colour = shade(body, -0.25)
    if leg:
        content = limb(20, 14, 14, 8, 0, colour, 3.2)
        return svg(40, 28, content)
    content = limb(14, 20, 8, 13, 0, colour, 3.2)
    return svg(28, 40, content)


def characters():
    settings = json.loads(SETTINGS.read_text())
    for index, entry in enumerate(settings["PlayerAnimationSettings"]):
        entry_id, body = entry["Id"], entry["BodyColor"].upper()
        accent = ACCENTS.get(entry_id, ACCENT_CYCLE[index % len(ACCENT_CYCLE)])
        base = f"characters/{entry_id}"
        put(f"{base}/Idle/0", character_frame(entry_id, body, accent, "idle"))
        put(f"{base}/Idle/1", character_frame(entry_id, body, accent, "blink"))
        for k in range(RUNNING_FRAMES):
            put(f"{base}/Running/{k}", character_frame(entry_id, body, accent, "run", k))
        put(f"{base}/Jump/0", character_frame(entry_id, body, accent, "jump"))
        put(f"{base}/Fall/0", character_frame(entry_id, body, accent, "fall"))
        put(f"{base}/DeadBody", dead_body(entry_id, body, accent))
        for part, leg in (("DeadLeftLeg", True), ("DeadRightLeg", True), ("DeadLeftArm", False),
                          ("DeadRightArm", False)):
            put(f"{base}/{part}", dead_limb(body, leg))


# ---------------------------------------------------------------------------------------------------- map families
FAMILIES = {
    #            sky top    sky bottom  far hills  near hills  top        earth      detail
    "meadow": dict(sky=("#7FD3FF", "#C9F0FF"), far="#9AD77E", near="#7CC46A", top="#6BBF59", earth="#A8744F",
                   detail="#8A5C3C", deco="flowers", clouds="#FFFFFF"),
    "canyon": dict(sky=("#FFB26B", "#FFE2B8"), far="#E8A26A", near="#D9824B", top="#F4A259", earth="#C0603A",
                   detail="#9E4A2B", deco="cacti", clouds="#FFF4E6"),
    "factory": dict(sky=("#6E7A91", "#B8C2D3"), far="#7D889E", near="#677189", top="#8D99AE", earth="#5C677D",
                    detail="#FFB020", deco="pipes", clouds="#DDE3EC"),
    "sky": dict(sky=("#A0C4FF", "#E4EEFF"), far="#FFFFFF", near="#F1F5FF", top="#FFFFFF", earth="#B9C8F5",
                detail="#94A8E8", deco="balloons", clouds="#FFFFFF"),
    "volcano": dict(sky=("#5C2A2A", "#B8553A"), far="#6E3434", near="#4E2727", top="#B86B45", earth="#3E2C2C",
                    detail="#FF6B3D", deco="embers", clouds="#9C5A4A"),
    "glacier": dict(sky=("#BFE6FF", "#DFF6FF"), far="#E8F7FF", near="#CBEAFB", top="#FFFFFF", earth="#BFEFFF",
                    detail="#8FD3F0", deco="crystals", clouds="#FFFFFF"),
}


def hills_path(width, height, base, amplitude, bumps, seed):
    """A silhouette of rounded hills across the tile; the left and right ends meet so it tiles."""
    points = []
    steps = 64
    for i in range(steps + 1):
        x = width * i / steps
        t = 2 * math.pi * i / steps
        y = base - amplitude * (0.55 * math.sin(bumps * t + seed) + 0.3 * math.sin((bumps * 2 + 1) * t + seed * 2)
                                + 0.15 * math.sin((bumps * 3 + 2) * t + seed * 3))
        points.append((x, y))
    d = f"M0 {height} L" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in points) + f" L{width} {height} Z"
    return d


def mountains_path(width, height, base, peaks, seed):
    points = [(0, base)]
    for i in range(peaks):
        x0 = width * i / peaks
        x1 = width * (i + 0.5) / peaks
        peak = base - height * (0.35 + 0.25 * ((math.sin(seed + i * 2.3) + 1) / 2))
        points += [(x0 + (x1 - x0) * 0.3, base - (base - peak) * 0.5), (x1, peak)]
    points.append((width, base))
    return f"M0 {height} L" + " L".join(f"{fmt(x)} {fmt(y)}" for x, y in points) + f" L{width} {height} Z"


def cloud(cx, cy, scale, colour, opacity=0.9):
    puffs = [(-30, 6, 18), (-12, -4, 24), (12, -8, 26), (32, 4, 18), (0, 10, 22)]
    body = "".join(f'<circle cx="{fmt(cx + dx * scale)}" cy="{fmt(cy + dy * scale)}" r="{fmt(r * scale)}"/>' for dx, dy, r in puffs)
    return f'<g fill="{colour}" opacity="{opacity}">{body}</g>'


def backgrounds():
    for family, f in FAMILIES.items():
        base = f"backgrounds/{family}"
        top, bottom = f["sky"]
        put(f"{base}/sky", svg(16, 90, f'<rect width="16" height="90" fill="url(#g)"/>', stretch=True,
                               defs=f'<linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>'))
        # Clouds: a wide, tiling band with transparent sky between.
        clouds = "".join(cloud(x, y, s, f["clouds"]) for x, y, s in ((120, 70, 1.4), (420, 40, 1.0), (700, 90, 1.7), (930, 50, 0.9)))
        if family == "volcano":
            clouds = "".join(cloud(x, y, s, f["clouds"], 0.55) for x, y, s in ((150, 70, 1.6), (600, 80, 1.7), (900, 80, 1.3)))
        put(f"{base}/clouds", svg(1024, 160, clouds))
        # Far layer: soft hills (mountains for canyon, volcano and glacier; a skyline for the factory).
        far = f["far"]
        if family == "factory":
            blocks = []
            x = 0
            heights = [150, 220, 180, 260, 140, 200, 240, 170, 210, 160]
            for i, h in enumerate(heights):
                w = 102
                blocks.append(f'<rect x="{x}" y="{400 - h}" width="{w - 6}" height="{h}" rx="10" fill="{far}"/>')
                if i % 3 == 0:
                    blocks.append(f'<rect x="{x + 30}" y="{400 - h - 60}" width="18" height="70" rx="6" fill="{far}"/>')
                    blocks.append(cloud(x + 40, 400 - h - 80, 0.5, "#C9D1DE", 0.6))
                for wy in range(400 - h + 24, 380, 40):
                    for wx in range(x + 14, x + w - 20, 26):
                        blocks.append(f'<rect x="{wx}" y="{wy}" width="12" height="16" rx="3" fill="#FFE8A3" opacity="0.55"/>')
                x += w
            far_svg = "".join(blocks)
        elif family == "canyon":
            # Mesas: flat-topped buttes with a band of darker rock.
            mesas = []
            for x, w, h in ((20, 200, 200), (250, 150, 260), (430, 250, 170), (700, 170, 240), (890, 120, 190)):
                top = 400 - h
                mesas.append(f'<path d="M{x} 400 L{x + 18} {top + 14} Q{x + 22} {top} {x + 40} {top} L{x + w - 40} {top} '
                             f'Q{x + w - 22} {top} {x + w - 18} {top + 14} L{x + w} 400 Z" fill="{far}" stroke="{shade(far, -0.12)}" stroke-width="6" stroke-linejoin="round"/>')
                mesas.append(f'<rect x="{x + 14}" y="{top + 40}" width="{w - 28}" height="16" fill="{shade(far, -0.1)}"/>')
            far_svg = "".join(mesas) + f'<rect x="0" y="330" width="1024" height="70" fill="{shade(far, -0.06)}"/>'

        elif family in ("volcano", "glacier"):
            far_svg = f'<path d="{mountains_path(1024, 400, 400, 5, 1.3)}" fill="{far}" stroke="{shade(far, -0.1)}" stroke-width="6" stroke-linejoin="round"/>'
            if family == "glacier":
                far_svg += f'<path d="{mountains_path(1024, 400, 400, 5, 1.3)}" fill="none" stroke="#FFFFFF" stroke-width="3"/>'
            if family == "volcano":
                far_svg += ('<path d="M430 400 L515 168 Q540 160 565 168 L650 400 Z" fill="#4A2424" stroke="#3A1C1C" stroke-width="6" stroke-linejoin="round"/>'
                            '<ellipse cx="540" cy="170" rx="24" ry="7" fill="#FF6B3D"/>'
                            '<path d="M528 172 Q522 220 530 260 Q536 290 528 330" fill="none" stroke="#FF6B3D" stroke-width="7" stroke-linecap="round" opacity="0.85"/>')
        elif family == "sky":
            far_svg = "".join(cloud(x, y, s, "#FFFFFF", 0.95) for x, y, s in ((80, 330, 3.2), (330, 350, 2.6), (560, 320, 3.4), (820, 345, 2.8), (1010, 330, 3.0)))
            far_svg += '<rect x="0" y="360" width="1024" height="40" fill="#FFFFFF" opacity="0.95"/>'
        else:
            far_svg = f'<path d="{hills_path(1024, 400, 280, 60, 3, 0.7)}" fill="{far}"/>'
        put(f"{base}/far", svg(1024, 400, far_svg, stretch=True))
        # Near layer: rounder, darker hills with the family's decoration.
        near = f["near"]
        near_svg = f'<path d="{hills_path(1024, 300, 200, 50, 2, 2.1)}" fill="{near}"/>'
        deco = []
        if f["deco"] == "flowers":
            for x in range(40, 1024, 90):
                y = 200 - 50 * (0.55 * math.sin(2 * 2 * math.pi * x / 1024 + 2.1)) + 30
                deco.append(f'<circle cx="{x}" cy="{fmt(y)}" r="26" fill="{shade(near, -0.15)}"/>')
                deco.append(f'<rect x="{x - 4}" y="{fmt(y)}" width="8" height="40" fill="#8A5C3C"/>')
        elif f["deco"] == "cacti":
            for x in range(80, 1024, 220):
                deco.append(f'<rect x="{x}" y="150" width="22" height="120" rx="11" fill="#6E9A4C"/><rect x="{x - 20}" y="185" width="16" height="40" rx="8" fill="#6E9A4C"/><rect x="{x + 26}" y="175" width="16" height="36" rx="8" fill="#6E9A4C"/>')
        elif f["deco"] == "pipes":
            deco.append(f'<rect x="0" y="120" width="1024" height="22" fill="{shade(near, -0.15)}"/>')
            for x in range(60, 1024, 200):
                deco.append(f'<rect x="{x}" y="80" width="26" height="220" fill="{shade(near, -0.15)}"/><circle cx="{x + 13}" cy="131" r="16" fill="{shade(near, 0.15)}"/>')
        elif f["deco"] == "balloons":
            for x, colour in ((150, "#FF4D5E"), (520, "#FFD166"), (860, "#36C275")):
                deco.append(f'<ellipse cx="{x}" cy="90" rx="26" ry="32" fill="{colour}" opacity="0.85"/><path d="M{x} 122 q6 30 -2 60" stroke="#FFFFFF" stroke-width="2" fill="none"/>')
        elif f["deco"] == "embers":
            for x in range(50, 1024, 130):
                deco.append(f'<circle cx="{x}" cy="{140 + (x * 37) % 60}" r="5" fill="#FF9F43" opacity="0.8"/>')
            deco.append(f'<path d="M0 300 L0 270 Q256 240 512 270 T1024 270 L1024 300 Z" fill="#FF6B3D" opacity="0.8"/>')
        elif f["deco"] == "crystals":
            for x in range(90, 1024, 180):
                deco.append(f'<path d="M{x} 250 L{x + 18} 150 L{x + 36} 250 Z" fill="#DFF6FF" stroke="#8FD3F0" stroke-width="4" stroke-linejoin="round"/>')
        put(f"{base}/near", svg(1024, 300, "".join(deco) + near_svg, stretch=True))


def ground_sets():
    for family, f in FAMILIES.items():
        base = f"ground/{family}"
        top, earth, detail = f["top"], f["earth"], f["detail"]
        top_line = outline_of(top) if family not in ("sky", "glacier") else "#8FA8D8"
        # The top: a 100 x 44 tile of grass (or sand, metal, cloud, snow) with a wavy lower edge.
        # The strip runs past both ends of the tile so no outline shows where two tiles meet.
        strip = (f'<path d="M-6 6 L106 6 L106 30 L100 30 ' + " ".join(
            f"Q{100 - x - 12.5} {40 if (x // 25) % 2 == 0 else 34} {100 - x - 25} 30" for x in range(0, 100, 25)) +
                 f' L-6 30 Z" fill="{top}" stroke="{top_line}" stroke-width="3" stroke-linejoin="round"/>')
        shine = f'<rect x="-2" y="7" width="104" height="7" fill="{shade(top, 0.35)}"/>'
        rim = f'<rect x="-2" y="3" width="104" height="4" fill="{top_line}"/>'
        tufts = ""
        if family == "meadow":
            tufts = "".join(f'<path d="M{x} 6 l4 -6 l3 6 Z" fill="{top}" stroke="{top_line}" stroke-width="2" stroke-linejoin="round"/>' for x in (14, 58, 82))
        elif family == "factory":
            tufts = "".join(f'<path d="M{x} 16 l12 0 l-8 12 l-12 0 Z" fill="#FFB020"/>' for x in range(4, 100, 24))
        elif family == "glacier":
            tufts = "".join(f'<path d="M{x} 28 q3 10 6 0 Z" fill="#BFEFFF" stroke="#8FD3F0" stroke-width="1.5"/>' for x in (20, 64))
        put(f"{base}/top", svg(100, 44, strip + shine + rim + tufts, stretch=True))
        # The earth: a 200 x 200 tile of transparent background with a few pebbles or rivets, seamless.
        bits = []
        spots = [(30, 40, 9), (120, 30, 6), (80, 110, 11), (170, 140, 8), (40, 170, 7), (150, 80, 5)]
        for x, y, r in spots:
            if family == "factory":
                bits.append(f'<circle cx="{x}" cy="{y}" r="5" fill="{shade(earth, 0.25)}" stroke="{shade(earth, -0.3)}" stroke-width="2"/>')
            elif family == "volcano":
                bits.append(f'<path d="M{x - r * 2} {y} q{r} {-r} {r * 2} 0 t{r * 2} 0" fill="none" stroke="{detail}" stroke-width="4" stroke-linecap="round" opacity="0.8"/>')
            elif family in ("sky", "glacier"):
                bits.append(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#FFFFFF" opacity="0.35"/>')
            else:
                bits.append(f'<ellipse cx="{x}" cy="{y}" rx="{r * 1.3}" ry="{r}" fill="{detail}" opacity="0.55"/>')
        if family == "factory":
            bits.append(f'<rect x="0" y="98" width="200" height="4" fill="{shade(earth, -0.2)}"/><rect x="98" y="0" width="4" height="200" fill="{shade(earth, -0.2)}"/>')
        put(f"{base}/fill", svg(200, 200, "".join(bits)))


# ---------------------------------------------------------------------------------------------------- platforms
def three_slice(name, fill, top_face, line, height=40, extra_mid="", extra_cap=""):
    """A pill-ended slab as a left cap, a stretchable middle and a right cap, each `height` tall."""
    r = height / 2
    inset = 2.5
    # Left cap: a half pill of width r (+1 to overlap the middle). Only the arc is outlined, so no line
    # shows where the cap meets the middle.
    arc = f"M{r + 1} {inset} L{r} {inset} A{r - inset} {r - inset} 0 0 0 {r} {height - inset} L{r + 1} {height - inset}"
    left = (f'<path d="{arc} Z" fill="{fill}"/>'
            f'<path d="M{r + 1} {inset} L{r} {inset} A{r - inset} {r - inset} 0 0 0 {inset + 1} {r * 0.8} L{r + 1} {r * 0.8} Z" fill="{top_face}"/>'
            f'<path d="{arc}" fill="none" stroke="{line}" stroke-width="{inset * 2}" stroke-linejoin="round"/>')
    put(f"{name}_left", svg(r + 1, height, left + extra_cap, stretch=True))
    right = f'<g transform="translate({r + 1} 0) scale(-1 1)">{left}</g>'
    put(f"{name}_right", svg(r + 1, height, right + extra_cap, stretch=True))
    mid = (f'<rect x="-1" y="0" width="42" height="{height}" fill="{line}"/>'
           f'<rect x="-1" y="{inset * 2}" width="42" height="{height - inset * 4}" fill="{fill}"/>'
           f'<rect x="-1" y="{inset * 2}" width="42" height="{r * 0.8 - inset * 2}" fill="{top_face}"/>')
    put(f"{name}_mid", svg(40, height, mid + extra_mid, stretch=True))


def platforms():
    wood = "#C98B54"
    three_slice("platforms/moving", wood, shade(wood, 0.3), outline_of(wood),
                extra_mid=f'<rect x="18" y="14" width="3" height="20" fill="{shade(wood, -0.25)}"/>'
                          f'<circle cx="8" cy="26" r="2.5" fill="{shade(wood, -0.45)}"/><circle cx="32" cy="26" r="2.5" fill="{shade(wood, -0.45)}"/>')
    yellow = "#FFD166"
    three_slice("platforms/one_way", yellow, shade(yellow, 0.45), outline_of(yellow), height=30,
                extra_mid=f'<path d="M12 20 l8 6 l8 -6" fill="none" stroke="{shade(yellow, -0.35)}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>')
    for look, t in (("normal", 0.0), ("touched", 0.5), ("double_touched", 1.0)):
        colour = mix("#FF9F43", "#FF6B3D", t)
        cracks = ""
        if look == "touched":
            cracks = f'<path d="M14 8 l6 10 l-4 8 l6 8" fill="none" stroke="{outline_of(colour)}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>'
        elif look == "double_touched":
            cracks = (f'<path d="M8 6 l8 12 l-6 8 l8 10 M26 6 l-4 10 l8 8 l-2 10" fill="none" stroke="{outline_of(colour)}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>')
        three_slice(f"platforms/dropping_{look}", colour, shade(colour, 0.35), outline_of(colour),
                    extra_mid=cracks + f'<circle cx="20" cy="28" r="3" fill="{shade(colour, -0.3)}" opacity="0.6"/>')
    # A spinning platform: a stone pill with a hub, drawn whole (it rotates).
    stone = "#9AA5B1"
    line = outline_of(stone)
    put("platforms/spinning", svg(220, 44,
        f'<rect x="3" y="3" width="214" height="38" rx="19" fill="{stone}" stroke="{line}" stroke-width="5"/>'
        f'<rect x="12" y="8" width="196" height="11" rx="5.5" fill="{shade(stone, 0.4)}"/>'
        f'<circle cx="110" cy="22" r="11" fill="{shade(stone, -0.3)}" stroke="{line}" stroke-width="4"/><circle cx="110" cy="22" r="4" fill="{shade(stone, 0.4)}"/>',
        stretch=True))


# ---------------------------------------------------------------------------------------------------- hazards
HAZARD = "#FF4D5E"
HAZARD_LINE = outline_of(HAZARD)


def hazards():
    # Spikes: a 100 x 100 tile of two spikes (red with a white stripe) over a dark base; tiles along a strip.
    spikes = []
    for x0 in (0, 50):
        spikes.append(f'<path d="M{x0 + 3} 82 L{x0 + 25} 8 L{x0 + 47} 82 Z" fill="{HAZARD}" stroke="{HAZARD_LINE}" stroke-width="5" stroke-linejoin="round"/>')
        spikes.append(f'<path d="M{x0 + 16} 52 L{x0 + 25} 22 L{x0 + 31} 42 Z" fill="#FFFFFF" opacity="0.9"/>')
    base = f'<rect x="-2" y="74" width="104" height="26" rx="6" fill="{shade(HAZARD, -0.45)}"/><rect x="-2" y="78" width="104" height="6" fill="{shade(HAZARD, -0.25)}"/>'
    put("hazards/spikes", svg(100, 100, "".join(spikes) + base, stretch=True))
    # A blade: a long red/white striped bar with teeth and a hub, drawn whole (it spins).
    teeth = "".join(f'<path d="M{x} 10 L{x + 8} 0 L{x + 16} 10 Z M{x} 38 L{x + 8} 48 L{x + 16} 38 Z" fill="#FFFFFF" stroke="{HAZARD_LINE}" stroke-width="3" stroke-linejoin="round"/>' for x in range(14, 470, 22))
    stripes = "".join(f'<path d="M{x} 10 l16 0 l-12 28 l-16 0 Z" fill="#FFFFFF"/>' for x in range(20, 480, 36))
    bar = (f'<rect x="4" y="9" width="472" height="30" rx="15" fill="{HAZARD}"/>'
           f'<g clip-path="url(#bar)">{stripes}</g>'
           f'<rect x="4" y="9" width="472" height="30" rx="15" fill="none" stroke="{HAZARD_LINE}" stroke-width="5"/>'
           f'<circle cx="240" cy="24" r="14" fill="{shade(HAZARD, -0.4)}" stroke="{HAZARD_LINE}" stroke-width="4"/><circle cx="240" cy="24" r="5" fill="#FFFFFF"/>')
    put("hazards/blade", svg(480, 48, teeth + bar, stretch=True,
                             defs='<clipPath id="bar"><rect x="4" y="9" width="472" height="30" rx="15"/></clipPath>'))
    # A hazard block's fill: red and white diagonal stripes, tiling.
    put("hazards/stripes", svg(100, 100,
        f'<rect width="100" height="100" fill="{HAZARD}"/>' +
        "".join(f'<path d="M{x} 0 l25 0 l-100 100 l-25 0 Z" fill="#FFFFFF"/>' for x in (25, 75, 125, 175))))
    # A spiky saw for the tops of moving hazards.
    points = []
    for i in range(24):
        a = 2 * math.pi * i / 24
        r = 46 if i % 2 == 0 else 34
        points.append((50 + r * math.cos(a), 50 + r * math.sin(a)))
    put("hazards/saw", svg(100, 100,
        f'<path d="{path_of(points)}" fill="{HAZARD}" stroke="{HAZARD_LINE}" stroke-width="4" stroke-linejoin="round"/>'
        f'<circle cx="50" cy="50" r="22" fill="#FFFFFF" stroke="{HAZARD_LINE}" stroke-width="4"/><circle cx="50" cy="50" r="8" fill="{HAZARD}"/>'))
    # A storm cloud tile (the sinking ceiling of the sky maps).
    dark = "#5B5F7A"
    puffs = "".join(f'<circle cx="{x}" cy="{y}" r="{r}"/>' for x, y, r in ((10, 40, 30), (45, 28, 34), (80, 44, 30), (110, 30, 32)))
    put("hazards/storm_cloud", svg(100, 100,
        f'<g fill="{dark}" stroke="#3A3D52" stroke-width="4">{puffs}</g><rect x="-10" y="-2" width="120" height="50" fill="{dark}"/>'
        f'<path d="M48 56 l-12 22 l12 0 l-8 20 l22 -28 l-12 0 l10 -14 Z" fill="#FFD166" stroke="#B8860B" stroke-width="3" stroke-linejoin="round"/>', stretch=True))


# ---------------------------------------------------------------------------------------------------- props
def props():
    # A checkpoint: a pole with a rounded flag; the flag's top left is the art's origin of attention.
    put("props/checkpoint", svg(60, 120,
        '<rect x="8" y="8" width="7" height="108" rx="3.5" fill="#E8ECF2" stroke="#6B7686" stroke-width="3"/>'
        '<path d="M15 12 Q36 6 54 16 Q44 26 54 38 Q36 46 15 40 Z" fill="#36C275" stroke="#1E7A47" stroke-width="4" stroke-linejoin="round"/>'
        '<path d="M20 18 Q34 14 44 20" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round" opacity="0.7"/>'
        '<circle cx="11.5" cy="8" r="6" fill="#FFD166" stroke="#B8860B" stroke-width="3"/>'
        '<ellipse cx="12" cy="114" rx="12" ry="4" fill="#6B7686"/>'))
    # The finish gate: two striped posts and a chequered banner; 300 x 360, the line at its centre.
    checks = "".join(f'<rect x="{30 + i * 24}" y="{20 + j * 24}" width="24" height="24" fill="{"#2B2D42" if (i + j) % 2 == 0 else "#FFFFFF"}"/>'
                     for i in range(10) for j in range(3))
    posts = "".join(f'<rect x="{x}" y="12" width="22" height="344" rx="11" fill="#FFFFFF" stroke="#2B2D42" stroke-width="4"/>' +
                    "".join(f'<rect x="{x + 2}" y="{y}" width="18" height="14" fill="#FF4D5E"/>' for y in range(40, 340, 40))
                    for x in (8, 270))
    put("props/finish_gate", svg(300, 360,
        posts + f'<rect x="28" y="18" width="244" height="76" rx="10" fill="#FFFFFF" stroke="#2B2D42" stroke-width="4"/>'
        f'<g clip-path="url(#banner)">{checks}</g>'
        f'<rect x="28" y="18" width="244" height="76" rx="10" fill="none" stroke="#2B2D42" stroke-width="5"/>'
        '<circle cx="19" cy="12" r="12" fill="#FFD166" stroke="#B8860B" stroke-width="4"/><circle cx="281" cy="12" r="12" fill="#FFD166" stroke="#B8860B" stroke-width="4"/>',
        defs='<clipPath id="banner"><rect x="30" y="20" width="240" height="72" rx="8"/></clipPath>'))
    # The chequered strip on the ground at the finish line.
    put("props/finish_line", svg(40, 160, "".join(
        f'<rect x="{i * 20}" y="{j * 20}" width="20" height="20" fill="{"#2B2D42" if (i + j) % 2 == 0 else "#FFFFFF"}"/>'
        for i in range(2) for j in range(8)), stretch=True))


# ---------------------------------------------------------------------------------------------------- effects
def effects():
    put("fx/shadow", svg(100, 40, '<ellipse cx="50" cy="20" rx="48" ry="18" fill="url(#s)"/>',
        defs='<radialGradient id="s"><stop offset="0" stop-color="#1B1C2B" stop-opacity="0.45"/><stop offset="0.7" stop-color="#1B1C2B" stop-opacity="0.25"/><stop offset="1" stop-color="#1B1C2B" stop-opacity="0"/></radialGradient>',
        stretch=True))
    put("fx/ring", svg(100, 40, '<ellipse cx="50" cy="20" rx="44" ry="14" fill="none" stroke="#2B2D42" stroke-width="10" opacity="0.35"/>'
        '<ellipse cx="50" cy="20" rx="44" ry="14" fill="none" stroke="#FFFFFF" stroke-width="6"/>', stretch=True))
    put("fx/arrow", svg(60, 60, '<path d="M8 14 Q8 8 14 8 L46 8 Q52 8 52 14 Q52 18 48 22 L34 48 Q30 54 26 48 L12 22 Q8 18 8 14 Z" fill="#FFFFFF" stroke="#2B2D42" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M18 16 L42 16" stroke="#FFD166" stroke-width="5" stroke-linecap="round"/>'))
    put("fx/dust", svg(100, 60, cloud(50, 34, 0.9, "#FFFFFF", 0.85)))
    put("fx/placeholder", svg(64, 64, '<rect x="2" y="2" width="60" height="60" rx="10" fill="#FF00FF" stroke="#2B2D42" stroke-width="4"/>'
        '<path d="M2 2 L62 62 M62 2 L2 62" stroke="#FFFFFF" stroke-width="6"/>'))


# ---------------------------------------------------------------------------------------------------- ui
def ui():
    # A panel: white, 24 px radius at the reference size, a soft shadow; drawn as a 9-slice by the UI
    # (the corners are 48 x 48 of the 144 x 144 art).
    put("ui/panel", svg(144, 144,
        '<rect x="6" y="10" width="132" height="130" rx="24" fill="#2B2D42" opacity="0.18"/>'
        '<rect x="4" y="4" width="136" height="132" rx="24" fill="#FFFFFF"/>'))
    for name, colour in (("button_primary", "#36C275"), ("button_primary_pressed", "#2AA862"),
                         ("button_secondary", "#4DA3FF"), ("button_warning", "#FFB020"), ("button_disabled", "#B8BEC8")):
        pressed = name.endswith("pressed")
        lift = 0 if pressed else 8
        put(f"ui/{name}", svg(240, 112,
            f'<rect x="4" y="{12}" width="232" height="96" rx="40" fill="{shade(colour, -0.3)}"/>'
            f'<rect x="4" y="{12 - lift + 4}" width="232" height="88" rx="40" fill="{colour}"/>'
            f'<rect x="24" y="{12 - lift + 10}" width="192" height="22" rx="11" fill="#FFFFFF" opacity="0.28"/>'))
    gold, gold_line = "#FFC933", "#B8860B"
    put("ui/icons/trophy", svg(100, 100,
        f'<path d="M28 14 L72 14 L70 46 Q66 64 50 66 Q34 64 30 46 Z" fill="{gold}" stroke="{gold_line}" stroke-width="5" stroke-linejoin="round"/>'
        f'<path d="M28 22 Q12 22 14 36 Q16 48 32 50 M72 22 Q88 22 86 36 Q84 48 68 50" fill="none" stroke="{gold_line}" stroke-width="6" stroke-linecap="round"/>'
        f'<rect x="44" y="64" width="12" height="14" fill="{gold}" stroke="{gold_line}" stroke-width="4"/>'
        f'<rect x="30" y="78" width="40" height="12" rx="4" fill="{gold}" stroke="{gold_line}" stroke-width="5"/>'
        '<path d="M38 22 Q38 40 46 50" fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" opacity="0.7"/>'))
    star = []
    for i in range(10):
        a = -math.pi / 2 + math.pi * i / 5
        r = 44 if i % 2 == 0 else 20
        star.append((50 + r * math.cos(a), 52 + r * math.sin(a)))
    put("ui/icons/star", svg(100, 100, f'<path d="{path_of(star)}" fill="{gold}" stroke="{gold_line}" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M40 38 L48 24" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" opacity="0.7"/>'))
    put("ui/icons/lock", svg(100, 100,
        '<path d="M32 46 L32 32 Q32 14 50 14 Q68 14 68 32 L68 46" fill="none" stroke="#6B7686" stroke-width="10" stroke-linecap="round"/>'
        '<rect x="20" y="44" width="60" height="46" rx="12" fill="#FFB020" stroke="#B36B00" stroke-width="5"/>'
        '<circle cx="50" cy="62" r="7" fill="#7A4A00"/><rect x="47" y="64" width="6" height="14" rx="3" fill="#7A4A00"/>'))
    put("ui/icons/check", svg(100, 100,
        '<circle cx="50" cy="50" r="44" fill="#36C275" stroke="#1E7A47" stroke-width="5"/>'
        '<path d="M28 52 L44 68 L74 36" fill="none" stroke="#FFFFFF" stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>'))
    put("ui/icons/jump", svg(100, 100,
        '<path d="M50 18 L80 52 L62 52 L62 80 L38 80 L38 52 L20 52 Z" fill="#FFFFFF" stroke="#2B2D42" stroke-width="5" stroke-linejoin="round" opacity="0.95"/>'))
    put("ui/icons/close", svg(100, 100, '<circle cx="50" cy="50" r="44" fill="#FF4D5E" stroke="#B3263A" stroke-width="5"/>'
        '<path d="M34 34 L66 66 M66 34 L34 66" stroke="#FFFFFF" stroke-width="11" stroke-linecap="round"/>'))
    put("ui/icons/crown", svg(100, 100, f'<path d="M14 74 L10 28 L32 48 L50 18 L68 48 L90 28 L86 74 Z" fill="{gold}" stroke="{gold_line}" stroke-width="5" stroke-linejoin="round"/>'))
    put("ui/joystick_base", svg(200, 200,
        '<circle cx="100" cy="100" r="94" fill="#FFFFFF" opacity="0.28" stroke="#FFFFFF" stroke-width="6"/>'
        '<circle cx="100" cy="100" r="60" fill="none" stroke="#FFFFFF" stroke-width="3" opacity="0.5"/>' +
        "".join(f'<path d="{d}" fill="#FFFFFF" opacity="0.8"/>' for d in
                ("M100 14 l10 14 l-20 0 Z", "M100 186 l10 -14 l-20 0 Z", "M14 100 l14 10 l0 -20 Z", "M186 100 l-14 10 l0 -20 Z"))))
    put("ui/joystick_knob", svg(100, 100,
        '<circle cx="50" cy="54" r="42" fill="#2B2D42" opacity="0.25"/>'
        '<circle cx="50" cy="50" r="42" fill="#FFFFFF" stroke="#C9D1DE" stroke-width="5"/>'
        '<ellipse cx="38" cy="34" rx="16" ry="9" fill="#E8F3FF"/>'))
    put("ui/jump_button", svg(200, 200,
        '<circle cx="100" cy="106" r="90" fill="#2AA862"/>'
        '<circle cx="100" cy="98" r="90" fill="#36C275" stroke="#FFFFFF" stroke-width="6"/>'
        '<ellipse cx="76" cy="52" rx="34" ry="16" fill="#FFFFFF" opacity="0.3"/>'
        '<path d="M100 46 L138 92 L114 92 L114 140 L86 140 L86 92 L62 92 Z" fill="#FFFFFF" stroke="#1E7A47" stroke-width="5" stroke-linejoin="round"/>'))


def logo():
    letters = "LATTICE"
    colours = ["#FF4D5E", "#FFB020", "#FFD166", "#36C275", "#4DA3FF", "#8E4EC6", "#E93D82"]
    parts = []
    for i, (letter, colour) in enumerate(zip(letters, colours)):
        x = 60 + i * 74
        rot = (-6, 4, -3, 5, -4, 3, -5)[i]
        parts.append(f'<g transform="rotate({rot} {x} 100)"><rect x="{x - 34}" y="58" width="68" height="84" rx="22" fill="{colour}" stroke="{outline_of(colour)}" stroke-width="6"/>'
                     f'<rect x="{x - 24}" y="66" width="30" height="14" rx="7" fill="#FFFFFF" opacity="0.35"/>'
                     f'<text x="{x}" y="124" font-family="Quicksand, sans-serif" font-weight="bold" font-size="64" text-anchor="middle" fill="#FFFFFF" stroke="{outline_of(colour)}" stroke-width="3" paint-order="stroke">{letter}</text></g>')
    parts.append('<rect x="132" y="158" width="300" height="76" rx="38" fill="#2B2D42"/>'
                 '<text x="282" y="214" font-family="Quicksand, sans-serif" font-weight="bold" font-size="56" text-anchor="middle" fill="#FFFFFF">PARTY</text>')
    parts.append('<circle cx="466" cy="180" r="16" fill="#FFD166" stroke="#B8860B" stroke-width="4"/><circle cx="102" cy="190" r="10" fill="#4DA3FF" stroke="#1F5FB3" stroke-width="3"/>')
    put("ui/logo", svg(564, 250, "".join(parts)))


# ---------------------------------------------------------------------------------------------------- main
def build():
    characters()
    backgrounds()
    ground_sets()
    platforms()
    hazards()
    props()
    effects()
    ui()
    logo()
    return OUT


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="fail when content/art differs from this script")
    args = parser.parse_args()
    files = build()
    if args.check:
        stale = [name for name, text in files.items()
                 if not (ART / name).exists() or (ART / name).read_text() != text]
        for name in stale:
            print(f"art-gen: content/art/{name} is not what the script writes")
        return 1 if stale else 0
    for name, text in files.items():
        target = ART / name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)
    print(f"art-gen: wrote {len(files)} files under {ART.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
