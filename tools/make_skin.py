#!/usr/bin/python3
"""Draws the installer's skin: every image under res/, in the pixel sizes the
window lays out. Our own art, made from shapes and the DejaVu fonts.

    tools/make_skin.py [OUT_DIR]      (default: res/ beside this script's folder)
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

NAVY = (0, 3, 30)          # the window's own background colour
GREEN = (0, 255, 0)        # mask colour of the small buttons
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(size, bold=True):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        c = lerp(top, bottom, y / max(1, h - 1))
        for x in range(w):
            px[x, y] = c
    return img


def background():
    w, h = 683, 461
    img = vertical_gradient((w, h), (4, 10, 48), NAVY)
    # A soft nebula behind the page area.
    glow = Image.new("RGB", (w, h), (0, 0, 0))
    g = ImageDraw.Draw(glow)
    g.ellipse((380, 40, 700, 330), fill=(30, 60, 140))
    g.ellipse((-80, 120, 260, 380), fill=(40, 20, 90))
    glow = glow.filter(ImageFilter.GaussianBlur(60))
    img = Image.blend(img, glow, 0.45)
    d = ImageDraw.Draw(img)
    rnd = random.Random(2017)
    for _ in range(140):
        x, y = rnd.randrange(w), rnd.randrange(52, 350)
        b = rnd.randrange(90, 230)
        d.point((x, y), fill=(b, b, min(255, b + 25)))
    # Title strip: the 50 pixels the window is dragged by.
    strip = vertical_gradient((w, 50), (16, 30, 78), (6, 12, 46))
    img.paste(strip, (0, 0))
    d.line((0, 50, w, 50), fill=(60, 110, 200))
    d.text((18, 12), "QUORVIX", font=font(22), fill=(225, 235, 255))
    d.text((142, 19), "WEB INSTALLER", font=font(12, bold=False), fill=(130, 160, 220))
    # Lower panel behind the buttons and bars.
    panel = vertical_gradient((w, 461 - 356), (10, 18, 58), (2, 6, 34))
    img.paste(panel, (0, 356))
    d.line((0, 356, w, 356), fill=(60, 110, 200))
    # The well of the bars and the label is the window's own colour, so the
    # install-ready state, which hides the bars, leaves a clean dark area.
    d.rounded_rectangle((264, 366, 639, 448), radius=6, fill=NAVY, outline=(40, 70, 140))
    return img


def no_pure_black(img):
    px = img.load()
    for y in range(img.height):
        for x in range(img.width):
            if px[x, y][:3] == (0, 0, 0):
                px[x, y] = (1, 1, 1)
    return img


def install_button(back):
    w, h = 229, 68
    strip = Image.new("RGB", (4 * w, h))
    looks = [  # top colour, bottom colour, caption colour, offset
        ((40, 150, 230), (10, 70, 160), (255, 255, 255), 0),   # normal
        ((80, 190, 255), (20, 100, 200), (255, 255, 255), 0),  # hover
        ((10, 70, 160), (20, 110, 200), (230, 240, 255), 1),   # pressed
        ((70, 78, 96), (44, 50, 66), (120, 126, 140), 0),      # locked: caption greyed
    ]
    for i, (top, bottom, caption, shift) in enumerate(looks):
        tile = back.crop((23, 370, 23 + w, 370 + h))
        face = vertical_gradient((w - 8, h - 8), top, bottom)
        mask = Image.new("L", face.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, face.width - 1, face.height - 1), radius=12, fill=255)
        tile.paste(face, (4 + shift, 4 + shift), mask)
        d = ImageDraw.Draw(tile)
        d.rounded_rectangle((4 + shift, 4 + shift, w - 5 + shift, h - 5 + shift), radius=12,
                            outline=lerp(top, (255, 255, 255), 0.35))
        f = font(24)
        text = "INSTALL"
        tw = d.textlength(text, font=f)
        d.text(((w - tw) / 2 + shift, 19 + shift), text, font=f, fill=caption)
        strip.paste(tile, (i * w, 0))
    return no_pure_black(strip)


def bar(w, h, fill):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    if fill:
        grad = vertical_gradient((w, h), (90, 200, 255), (20, 90, 200))
        img.paste(grad, (0, 0))
        d.line((0, 1, w, 1), fill=(170, 230, 255))
        for x in range(0, w, 12):  # a light diagonal sheen
            d.line((x, h - 1, x + h // 2, 0), fill=(60, 160, 240))
    else:
        img.paste(vertical_gradient((w, h), (6, 10, 36), (16, 24, 64)), (0, 0))
        d.rectangle((0, 0, w - 1, h - 1), outline=(40, 70, 140))
    return img


def small_button(kind):
    strip = Image.new("RGB", (80, 20), GREEN)
    d = ImageDraw.Draw(strip)
    looks = [(150, 170, 210), (235, 240, 255), (90, 110, 160), (70, 76, 90)]
    for i, colour in enumerate(looks):
        if kind == "close" and i == 3:
            continue  # the close button is never locked: its fourth image is all mask
        x = i * 20
        d.ellipse((x + 1, 1, x + 18, 18), fill=(14, 24, 64), outline=colour)
        if kind == "close":
            d.line((x + 6, 6, x + 13, 13), fill=colour, width=2)
            d.line((x + 6, 13, x + 13, 6), fill=colour, width=2)
        else:
            d.line((x + 6, 12, x + 13, 12), fill=colour, width=2)
    return strip


def icon():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, 31, 31), radius=7, fill=(8, 20, 70, 255), outline=(60, 130, 230, 255))
    d.ellipse((7, 6, 25, 24), outline=(120, 200, 255, 255), width=3)
    d.line((19, 19, 26, 27), fill=(120, 200, 255, 255), width=3)
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
    os.makedirs(out, exist_ok=True)
    back = background()
    images = {
        "background.png": back,                        # 159, 683 x 461
        "install_button.png": install_button(back),    # 152, 916 x 68
        "overall_fill.png": bar(363, 29, True),        # 153
        "overall_back.png": bar(363, 29, False),       # 154
        "file_fill.png": bar(363, 20, True),           # 155
        "file_back.png": bar(363, 20, False),          # 156
        "minimize_button.png": small_button("minimize"),  # 157, 80 x 20
        "close_button.png": small_button("close"),     # 158, 80 x 20
        "icon.png": icon(),                            # 133, 32 x 32
    }
    for name, img in images.items():
        img.save(os.path.join(out, name), optimize=True)


if __name__ == "__main__":
    main()
