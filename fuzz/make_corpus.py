#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets (corpus/<target>/)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CUT = b"\n--\n"


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def wav(rate, channels, bits, frames, tag=1, avg=None):
    align = channels * bits // 8
    data = bytes((i * 37) & 0xFF for i in range(frames * align))
    fmt = struct.pack("<HHIIHH", tag, channels, rate & 0xFFFFFFFF,
                      avg if avg is not None else (rate * align) & 0xFFFFFFFF, align, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def record(number, code=0x08, length_ms=1000, data_size=1536, title=b"Memo"):
    r = bytearray(1024)
    r[0:2] = b"M4"
    struct.pack_into(">H", r, 2, number)
    struct.pack_into(">I", r, 8, 1024)
    struct.pack_into(">I", r, 12, length_ms)
    r[17], r[18], r[19] = 15, 1, code
    struct.pack_into(">I", r, 20, 0x8045)
    struct.pack_into(">H", r, 36, 1)
    struct.pack_into(">I", r, 40, 512)
    struct.pack_into(">H", r, 54, 16)
    struct.pack_into(">I", r, 60, 512)
    struct.pack_into(">I", r, 64, data_size)
    r[256] = 1
    r[257:257 + len(title)] = title
    r[257 + len(title) + 2] = 1
    r[512:514] = b"M5"
    return bytes(r)


def order(listed):
    h = bytearray(2560)
    h[0:2] = b"M1"
    h[4:12] = b"SD-VOICE"
    struct.pack_into(">H", h, 12, 16)
    struct.pack_into(">H", h, 28, 16)
    h[36:38] = b"M2"
    struct.pack_into(">H", h, 48, 16)
    struct.pack_into(">H", h, 52, 1)
    h[56:63] = b"Folder1"
    entries = list(listed) + [0xA000 + i for i in range(len(listed) + 1, 1000)]
    for i, e in enumerate(entries[:999]):
        struct.pack_into(">H", h, 512 + 2 * i, e)
    return bytes(h)


def voice(codec=b"ADPCM2", marks=(0,) * 16, length_ms=1000, audio=1024):
    h = bytearray(512)
    h[0] = 2
    h[2:20] = b"Halvorine SD Voice"
    h[26:26 + len(codec)] = codec
    h[34] = 1
    for i, m in enumerate(marks):
        struct.pack_into(">I", h, 48 + 4 * i, m)
    struct.pack_into(">I", h, 112, length_ms)
    return bytes(h) + bytes((i * 13) & 0xFF for i in range(audio))


# A card folder: operations, index, order, audio files.
ops = bytes([0, 1, 0, 1, 3, 1, 0, 2, 0, 0, 4, 0, 0])
two = record(1) + record(2, title=b"Second")
put("card_folder", "two_recordings", ops + CUT + two + CUT + order([1, 2]) + CUT + voice() + CUT + voice(marks=(500,) + (0,) * 15))
put("card_folder", "chained", bytes([0]) + CUT + record(1) + record(3) + CUT + order([0x2001, 0x6003]) + CUT + voice())
put("card_folder", "no_index", bytes([1]) + CUT + CUT + order([1]))
put("card_folder", "empty", bytes([0]) + CUT + CUT + order([]))

# A voice header: kind, mode, header size, data size, length, then the file.
def params(kind, mode, header, data, length):
    return bytes([kind, mode]) + struct.pack("<III", header, data, length)

put("voice_header", "adpcm_marks", params(0, 1, 512, 1024, 1000) + voice(marks=tuple(range(100, 1700, 100)), length_ms=1000))
put("voice_header", "trc", params(2, 1, 512, 1056, 2000) + voice(codec=b"TRC", audio=1056, length_ms=2000))
put("voice_header", "g726_headerless", params(1, 2, 0, 800, 100) + bytes((i * 7) & 0xFF for i in range(800)))
put("voice_header", "g726_size_near_2_31", params(1, 2, 0, 0x7FFFFFFF, 100) + bytes((i * 7) & 0xFF for i in range(800)))

# WAV files, good and bad.
put("wave", "mono16_8k", wav(8000, 1, 16, 400))
put("wave", "stereo8_11k", wav(11025, 2, 8, 300))
put("wave", "stereo16_44k", wav(44100, 2, 16, 600))
put("wave", "rate_2_31", wav(0x80000000, 1, 16, 35)[:113])
put("wave", "rate_1hz", wav(1, 1, 16, 128))
put("wave", "float", wav(8000, 1, 32, 100, tag=3))
put("wave", "cut", wav(8000, 1, 16, 400)[:60])

# The recorder: recordings, some with spoiled catalogue fields.
rec = lambda folder, mode, size, start, title: bytes([folder, mode, size, start, len(title)]) + title + bytes([1, 0])
put("recorder_catalogue", "old_generation", bytes([5, 2]) + rec(0, 1, 40, 3, b"Memo") + rec(1, 2, 90, 0, b"Talk") + bytes([0]))
put("recorder_catalogue", "new_generation_spoiled", bytes([50, 1]) + rec(2, 1, 60, 0, b"TRC")
    + bytes([0x81, 2, 1]) + struct.pack("<I", 20) + bytes([2]) + struct.pack("<I", 3) + bytes([0]))
put("recorder_catalogue", "stereo", bytes([70, 1]) + rec(4, 10, 30, 0, b"Stereo") + bytes([1, 0, 0]) + struct.pack("<I", 8) + bytes([1]) + struct.pack("<I", 0xFF) + bytes([0]))

# Saved settings keys.
put("settings_restore", "lines", b"!k\t\ns\tName\tMaria\\ttab\nk\tFiles\nb\tModel\t0001ff\nk\tFiles\\\\Deep\ns\tPath\t/home/m\n")
put("settings_restore", "foreign", b"REGEDIT4\n[HKEY_CURRENT_USER]\n")
put("settings_restore", "no_end", b"Orvatell settings key 1\nk\t\ns\tA\tb\n")

# Requests on the instance socket (QDataStream QStringList bodies).
def request(words):
    out = struct.pack(">I", len(words))
    for w in words:
        if w is None:
            out += struct.pack(">I", 0xFFFFFFFF)
        else:
            data = w.encode("utf-16-be")
            out += struct.pack(">I", len(data)) + data
    return out

put("instance_request", "raise", request(["raise"]))
put("instance_request", "file", request(["-hlf", "/home/u/study file.hlf", None]))
put("instance_request", "greedy", b"\x7f\xff\xff\xff")

# Rich text: a word processor's document, our own form, Japanese in a
# Shift-JIS font, a face name with a tab.
put("rtf", "word_processor", b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}"
    b"{\\f1\\fcharset128 \\'82\\'6c\\'82\\'72;}}{\\colortbl;\\red255\\green0\\blue0;}"
    b"{\\info{\\title T}}\\pard\\plain\\f0\\fs24 Hello {\\b bold}\\cf1 red\\par{\\f1 \\'93\\'fa}\\tab caf\\u233?}")
put("rtf", "our_form", b"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil;}{\\f1\\fnil A\\tab B;}}\n"
    b"{\\colortbl ;\\red1\\green2\\blue3;}\n\\pard\\plain\n{\\b\\f1\\cf1\\fs30 x\\u-10179?\\u-8704?}}\n")
put("rtf", "semicolon_face_name", b"{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil A\\'3bB;}}\\f0 x}")
put("rtf", "binary_and_fields", b"{\\rtf1\\uc2\\u26085\\'93\\'fa{\\field{\\*\\fldinst a}{\\fldrslt b}}\\bin3 xyz\\emdash}")

# Mails: the first byte picks the label language.
put("mail_text", "plain", b"\x00From: =?ISO-2022-JP?B?GyRCJCIbKEI=?= <a@b>\r\nSubject: =?utf-8?Q?caf=C3=A9?= =?shift_jis?B?gqA=?=\r\n"
    b"Content-Type: text/plain; charset=iso-2022-jp\r\n\r\n\x1b$B$\"\x1b(B body\r\n")
put("mail_text", "multipart", b"\x01From: x@y\nSubject: s\nContent-Type: multipart/alternative; boundary=\"b1\"\n\n"
    b"--b1\nContent-Type: text/html\n\n<p>x</p>\n--b1\nContent-Type: text/plain; charset=utf-8\n"
    b"Content-Transfer-Encoding: base64\n\n44GC\n--b1--\n")
put("mail_text", "unclosed_words", b"\x02Subject: " + b"=?a?Q? " * 200 + b"\n\nbody\n")

# Study files: a byte for the interface language, then the file.
def study(word, pairs):
    out = word + b"\r\n\x00"
    for left, right in pairs:
        for side in (left, right):
            out += struct.pack("<I", len(side)) + side
    return out
put("study_file", "english", b"\x00" + study(b"English", [(b"{\\rtf1 left}", b"{\\rtf1 right}"), (b"", b"{\\rtf1 x}")]))
put("study_file", "japanese", b"\x01" + study(b"Japanese", [(b"{\\rtf1\\ansicpg932 \\'82\\'a0}", b"")]))
put("study_file", "more_than_100_pairs", b"\x00" + study(b"English", [(b"{\\rtf1 a}", b"")] * 101))
put("study_file", "cut_short", b"\x00" + study(b"English", [(b"{\\rtf1 a}", b"b")])[:-3])

# Web pages: a byte for the character set, then the page.
put("web_text", "page", b"\x01<html><head><title>T</title><style>p{}</style><script>x()</script></head>"
    b"<body><p>One &amp; two &#x41;&#66;</p><!-- c --><br>three<div>caf&eacute;</div></body></html>")
put("web_text", "unclosed", b"\x00<script><script>" + b"&" * 50 + b"<p>text")
put("web_text", "shift_jis", b"\x02<p>\x82\xa0</p>")

# The dictation program: command line (words cut at zero bytes), list
# file, a list handed to a running window.
put("notavox_input", "lists", b"-wavetmp\x00dummy\x00-text\x00/n.hdc\x00-lang\x00Japanese" + CUT
    + b"/w/a.wav;/w/b.wav;\x00junk" + CUT + b"\x01/w/" + b"x" * 300 + b".wav;;/w/c.wav")
put("notavox_input", "empty", b"-wave" + CUT + CUT)

# Resource bundles (skins, languages) are packed by Qt's rcc at build time;
# the seeds "strings" and "skin" are two such small bundles, kept as files.

def renamed_entry(seed, name):
    """The bundle seed with its first entry's name replaced by a shorter one."""
    with open(os.path.join(HERE, "corpus", "resource_bundle", seed), "rb") as f:
        b = bytearray(f.read())
    tree, names = struct.unpack_from(">II", b, 8)[0], struct.unpack_from(">I", b, 16)[0]
    at = names + struct.unpack_from(">I", b, tree + 22)[0]  # node 1 (22-byte nodes)
    units = name.encode("utf-16-be")
    assert len(name) <= struct.unpack_from(">H", b, at)[0]
    struct.pack_into(">H", b, at, len(name))
    b[at + 6:at + 6 + len(units)] = units
    return bytes(b)

# Entry names that are no single path element: a listing would find the
# folder inside itself.
for label, name in [("empty_name", ""), ("dot_name", "."), ("dot_dot_name", ".."), ("slash_name", "a/b")]:
    put("resource_bundle", label, renamed_entry("skin", name))

def zipped(entries):
    """A zip archive of (name, bytes) entries, deflated, with fixed dates."""
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            info.external_attr = (0o40755 if name.endswith("/") else 0o100644) << 16
            info.create_system = 3
            z.writestr(info, data)
    return out.getvalue()


# Mail packages: a card folder below the package's top folder.
def mail(top, files):
    folder = top + "/SD_VOICE/SD_VC001/"
    names = [top + "/", top + "/SD_VOICE/", folder]
    return zipped([(n, b"") for n in names] + [(folder + name, data) for name, data in files])

two_mail = [("SD_VOICE.TKM", two), ("SD_VOICE.PLM", order([1, 2])), ("MOB001.VM1", voice()),
            ("MOB002.VM1", voice(marks=(500,) + (0,) * 15))]
put("mail_package", "two_recordings", mail("Orv1MAIL", two_mail))
put("mail_package", "older_top_folder", mail("OR3MAIL", two_mail[:3]))
put("mail_package", "longer_than_its_audio", mail("Orv1MAIL", [("SD_VOICE.TKM", record(1, length_ms=600000)),
                                                             ("SD_VOICE.PLM", order([1])), ("MOB001.VM1", voice())]))
put("mail_package", "climbing_entry", zipped([("Orv1MAIL/../../evil.txt", b"x")]))
put("mail_package", "parts", b"!" + bytes([0]) + CUT + two + CUT + order([1, 2]) + CUT + voice() + CUT + voice(audio=300))

# Profile packages: the profile's name, its token's key and the token, and
# the data files of its file folder.
GUID = "{0A1B2C3D-0000-4000-8000-000000000002}"
OLD = "{0A1B2C3D-0000-4000-8000-000000000001}"
def hud(name, guid, token, files):
    base = [("Speech/Files/username.txt", name), ("Speech/Files/keyname.txt", "Speech/RecoProfiles/Tokens/" + guid),
            ("Speech/Files/reginfo.dat", token)]
    return zipped([(n, d.encode() if isinstance(d, str) else d) for n, d in base]
                  + [("Speech/Files/%s/%s" % (guid, n), d) for n, d in files])

token = "[Description]\nDefault=Maria\n409=Maria\n[Files]\n0=Speech/Files/%s/words.dict\n" % GUID
words = b"orvatell\tAO R V AH T EH L\n"
put("profile_package", "new_profile", hud("Maria", GUID, token, [("words.dict", words), ("notes.dat", b"learned")]))
put("profile_package", "same_name", hud("Fuzz", GUID, "[Description]\nDefault=Fuzz\n", [("notes.dat", b"learned")]))
put("profile_package", "same_profile", hud("Other", OLD, "[Description]\nDefault=Other\n", [("notes.dat", b"new")]))
put("profile_package", "spoiled_token", hud("Fuzz", OLD, "[Description\n\x01=\n", [("notes.dat", b"new")]))
put("profile_package", "parts", b"!" + bytes([2]) + CUT + b"Fuzz" + CUT + ("Speech\\RecoProfiles\\Tokens\\" + GUID).encode()
    + CUT + b"[Description]\nDefault=Fuzz\n" + CUT + b"notes" + CUT + b"1\n1\n1\n1.0\n0.0\n1.0\n" + CUT + words)

# Version records: two of 32 bytes (digits as byte values), then an installed version.
def version(major, minor, kb):
    digits = [major // 10, major % 10, minor // 100, minor // 10 % 10, minor % 10]
    size = [int(c) for c in "%06d" % kb]
    return bytes(digits) + bytes(11) + bytes(size) + bytes(10)

put("update_record", "newer", version(2, 5, 10240) + version(2, 4, 9000) + b"2.004")
put("update_record", "older_major", version(10, 0, 1) + version(9, 999, 1) + b"10.000")
put("update_record", "text_record", b"0205000000000000010240" + bytes(10) + b"x" * 32 + b"99999999999.1")
put("update_record", "short", version(1, 0, 0)[:20])
put("update_record", "overlong_minor", version(1, 0, 0) + version(1, 0, 1) + b"1." + b"9" * 40)
