#!/usr/bin/env python3
"""Writes utf8.vt for the terminal benchmark: a log in UTF-8, lines of words from several scripts
(ASCII, accented Latin, Greek and Cyrillic, box drawing and symbols, CJK and emoji, which take two
cells), each line ending CR LF and narrower than 80 cells, so the screen is the same whether a
terminal wraps at once or late. Deterministic (a fixed linear congruential generator).

    python3 make_utf8_text.py OUTDIR [SIZE_MIB]     # default 16 MiB
"""
import os
import sys

WORDS = {
    "ascii": ["eth0", "link", "up", "mtu", "1500", "state", "port", "error", "ok", "boot", "kernel", "tty"],
    "latin": ["température", "Größe", "señal", "débit", "přenos", "fréquence", "Übertragung"],
    "greek_cyrillic": ["σύνδεση", "τάση", "статус", "ошибка", "порт", "скорость"],
    "symbols": ["•", "✓", "✗", "°C", "│", "─┬─", "├──", "└─", "▒▓", "→", "±0.5"],
    "wide": ["漢字", "接続", "エラー", "状態", "😀", "温度", "串口"],
}
# Word kinds in the proportions of a console that mixes them: mostly ASCII.
MIX = ["ascii"] * 10 + ["latin"] * 3 + ["greek_cyrillic"] * 3 + ["symbols"] * 2 + ["wide"] * 2


def cells(word):
    return sum(2 if ord(c) >= 0x1100 and (0x2E80 <= ord(c) <= 0xFFFF or ord(c) >= 0x1F000) else 1 for c in word)


def main():
    outdir = sys.argv[1]
    size = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 16 * 1024 * 1024
    state = 0x2545F4914F6CDD1D
    def draw(n):
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (state >> 33) % n
    out = bytearray()
    while len(out) < size:
        line, width, target = [], 0, 10 + draw(68)
        while True:
            kind = MIX[draw(len(MIX))]
            word = WORDS[kind][draw(len(WORDS[kind]))]
            if width + cells(word) + 1 > target:
                break
            line.append(word)
            width += cells(word) + 1
        out += (" ".join(line) + "\r\n").encode()
    os.makedirs(outdir, exist_ok=True)
    # Cut at a line end, so the file holds whole characters.
    cut = out.rfind(b"\r\n", 0, size) + 2
    with open(os.path.join(outdir, "utf8.vt"), "wb") as f:
        f.write(out[:cut])


if __name__ == "__main__":
    main()
