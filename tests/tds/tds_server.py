#!/usr/bin/python3
"""A small TDS 5.0 server for the tests: it speaks enough of the protocol for FreeTDS to log in,
send language requests and read results, and it answers from a table of canned results.

    tds_server.py SCENARIO.json

The scenario (JSON):
    user, password        the one login accepted; any other is refused as a server does
    charset               the server's character set, announced by ENVCHANGE ("cp936", "utf8",
                          "eucgb", "gb18030", "big5"); null: none announced
    encoding              the character set its text is written in when it differs from
                          charset (with charset null: the one it uses without saying so)
    stall                 "login" (never acknowledge the login), "after_login" (acknowledge it,
                          then never answer), or null
    lifetime              seconds after which the server ends by itself (default 60)
    log                   a file that gets one JSON line per login and per statement received
    answers               [{"sql": text, "columns": [[name, type], ...], "rows": [[...], ...],
                            "close_after": n (close the connection after n rows),
                            "stall": true (never answer, not even the cancel),
                            "error": [number, severity, text, state (default 1)]}]
Statements match their "sql" with blanks collapsed, case kept. "set ..." statements are
acknowledged; anything else gets error 2812 (severity 16).

Types: int smallint tinyint bit char varchar nchar nvarchar text datetime smalldatetime date time
money smallmoney numeric(p,s) decimal(p,s) float; every column is sent nullable. Values: numbers
as JSON numbers or text (money and numeric as text), dates as "yyyy-mm-dd hh:mm:ss[.fff]", null.

The port is printed on the first line of standard output. The server also ends when its
standard input closes.
"""

import datetime
import decimal
import json
import math
import re
import socket
import struct
import sys
import threading
import time

CODECS = {
    "cp936": "gbk",
    "utf8": "utf-8",
    "eucgb": "gb2312",
    "gb18030": "gb18030",
    "big5": "big5",
    None: "latin-1",
}

# type name -> (TDS type, size, user type); every one the nullable form
TYPES = {
    "int": (0x26, 4, 7),
    "smallint": (0x26, 2, 6),
    "tinyint": (0x26, 1, 5),
    "bit": (0x68, 1, 16),
    "char": (0x2F, 255, 1),
    "varchar": (0x27, 255, 2),
    "nchar": (0x2F, 255, 24),
    "nvarchar": (0x27, 255, 25),
    "text": (0x23, 0x7FFFFFFF, 19),
    "datetime": (0x6F, 8, 12),
    "smalldatetime": (0x6F, 4, 22),
    "date": (0x7B, 4, 37),
    "time": (0x93, 4, 38),
    "money": (0x6E, 8, 11),
    "smallmoney": (0x6E, 4, 21),
    "float": (0x6D, 8, 8),
}

EPOCH = datetime.datetime(1900, 1, 1)


class Scenario:
    def __init__(self, data):
        self.user = data.get("user", "sa")
        self.password = data.get("password", "")
        self.charset = data.get("charset")
        self.codec = CODECS.get(data.get("encoding", self.charset), "latin-1")
        self.stall = data.get("stall")
        self.lifetime = float(data.get("lifetime", 60))
        self.log = data.get("log")
        self.answers = {}
        for a in data.get("answers", []):
            self.answers[normalize(a["sql"])] = a
        self.lock = threading.Lock()

    def record(self, entry):
        if not self.log:
            return
        with self.lock, open(self.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def normalize(sql):
    return re.sub(r"\s+", " ", sql).strip()


# ---- packets -----------------------------------------------------------------------------


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(conn):
    """One client message (its packets joined): (type, payload)."""
    payload = b""
    while True:
        header = read_exact(conn, 8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        payload += read_exact(conn, length - 8)
        if status & 0x01:
            return kind, payload


def send_reply(conn, payload, block=512):
    chunks = [payload[i:i + block - 8] for i in range(0, len(payload), block - 8)] or [b""]
    for i, chunk in enumerate(chunks):
        last = 1 if i == len(chunks) - 1 else 0
        conn.sendall(struct.pack(">BBHHBB", 0x04, last, len(chunk) + 8, 0, (i + 1) & 0xFF, 0) + chunk)


# ---- tokens ------------------------------------------------------------------------------


def done(status=0, count=0):
    return struct.pack("<BHHi", 0xFD, status, 0, count)


def envchange(kind, new, old=b""):
    body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    return struct.pack("<BH", 0xE3, len(body)) + body


def eed(number, severity, text, codec, state=1):
    msg = text.encode(codec, "replace")
    server = b"TAMBRIX"
    body = (struct.pack("<iBB", number, state, severity) + bytes([5]) + b"ZZZZZ" + b"\x00" +
            struct.pack("<H", 0) + struct.pack("<H", len(msg)) + msg + bytes([len(server)]) +
            server + bytes([0]) + struct.pack("<H", 1))
    return struct.pack("<BH", 0xE5, len(body)) + body


def loginack(ok):
    name = b"Tambrix Test Server"
    body = bytes([5 if ok else 6, 5, 0, 0, 0, len(name)]) + name + bytes([15, 7, 0, 0])
    return struct.pack("<BH", 0xAD, len(body)) + body


def numeric_parts(spec):
    m = re.match(r"(numeric|decimal)\((\d+),(\d+)\)$", spec.replace(" ", ""))
    return (0x6C if m.group(1) == "numeric" else 0x6A), int(m.group(2)), int(m.group(3))


def column_format(name, spec, codec):
    label = name.encode(codec)
    head = bytes([len(label)]) + label + bytes([0x20])
    if spec.startswith(("numeric", "decimal")):
        code, prec, scale = numeric_parts(spec)
        size = 1 + math.ceil(prec * math.log(10) / math.log(256))
        info = bytes([code, size, prec, scale])
        user = 10 if code == 0x6C else 26
    else:
        code, size, user = TYPES[spec]
        if code == 0x23:
            table = b"t"
            info = bytes([code]) + struct.pack("<i", size) + struct.pack("<H", len(table)) + table
        else:
            info = bytes([code, size])
    return head + struct.pack("<i", user) + info + bytes([0])


def rowfmt(columns, codec):
    body = struct.pack("<H", len(columns)) + b"".join(
        column_format(n, t, codec) for n, t in columns)
    return struct.pack("<BH", 0xEE, len(body)) + body


def parse_datetime(text):
    for fmt in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"):
        try:
            return datetime.datetime.strptime(text, fmt)
        except ValueError:
            pass
    raise ValueError("bad date " + text)


def encode_value(spec, value, codec):
    if value is None:  # a zero length (for text: no text pointer)
        return b"\x00"
    if spec.startswith(("numeric", "decimal")):
        _, prec, scale = numeric_parts(spec)
        d = decimal.Decimal(str(value))
        n = int((d * (10 ** scale)).to_integral_value())
        size = 1 + math.ceil(prec * math.log(10) / math.log(256))
        data = bytes([1 if n < 0 else 0]) + abs(n).to_bytes(size - 1, "big")
        return bytes([size]) + data
    code, size, _ = TYPES[spec]
    if code == 0x26:
        return bytes([size]) + int(value).to_bytes(size, "little", signed=size > 1)
    if code == 0x68:
        return b"\x01" + bytes([1 if value else 0])
    if code in (0x2F, 0x27):
        data = str(value).encode(codec)
        if not data:
            data = b" "  # the server's empty string is one blank
        return bytes([len(data)]) + data
    if code == 0x23:
        data = str(value).encode(codec)
        return bytes([16]) + b"\x01" * 16 + b"\x00" * 8 + struct.pack("<i", len(data)) + data
    if code == 0x6F:
        t = parse_datetime(value)
        delta = t - EPOCH
        if size == 8:
            ticks = round((delta.seconds + delta.microseconds / 1e6) * 300)
            return b"\x08" + struct.pack("<iI", delta.days, ticks)
        return b"\x04" + struct.pack("<HH", delta.days, delta.seconds // 60)
    if code == 0x7B:
        return b"\x04" + struct.pack("<i", (parse_datetime(value) - EPOCH).days)
    if code == 0x93:
        t = datetime.datetime.strptime(value.split(".")[0], "%H:%M:%S")
        frac = float("0." + value.split(".")[1]) if "." in value else 0.0
        ticks = round((t.hour * 3600 + t.minute * 60 + t.second + frac) * 300)
        return b"\x04" + struct.pack("<I", ticks)
    if code == 0x6E:
        n = int((decimal.Decimal(str(value)) * 10000).to_integral_value())
        if size == 8:
            return b"\x08" + struct.pack("<iI", n >> 32, n & 0xFFFFFFFF)
        return b"\x04" + struct.pack("<i", n)
    if code == 0x6D:
        return b"\x08" + struct.pack("<d", float(value))
    raise ValueError(spec)


def row(columns, values, codec):
    return b"\xD1" + b"".join(encode_value(t, v, codec) for (_, t), v in zip(columns, values))


# ---- a connection ------------------------------------------------------------------------


def login_string(record, at, size=30):
    n = min(record[at + size], size)
    return record[at:at + n]


def stall_until_closed(conn, scenario, started):
    conn.settimeout(0.5)
    while time.monotonic() - started < scenario.lifetime:
        try:
            if not conn.recv(4096):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def language_text(kind, payload):
    if kind == 0x01:
        return payload
    if kind == 0x0F and payload[:1] == b"\x21":
        length = struct.unpack("<i", payload[1:5])[0]
        return payload[6:5 + length]
    return None


def answer(conn, scenario, sql):
    codec = scenario.codec
    key = normalize(sql)
    a = scenario.answers.get(key)
    if a is None and key.lower() == "select @@client_csname":
        a = {"columns": [["", "varchar"]], "rows": [[scenario.charset]]}
    if a is None:
        if key.lower().startswith("set ") or key == "":
            send_reply(conn, done())
            return True
        head = key[:60]
        send_reply(conn, eed(2812, 16, "Statement not understood by the test server: " + head,
                             codec) + done(0x0002))
        return True
    if a.get("stall"):
        return False
    if "error" in a:
        number, severity, text = a["error"][:3]
        state = a["error"][3] if len(a["error"]) > 3 else 1
        send_reply(conn, eed(number, severity, text, codec, state) + done(0x0002))
        return True
    columns = a.get("columns", [])
    rows = a.get("rows", [])
    out = rowfmt(columns, codec)
    close_after = a.get("close_after")
    for i, values in enumerate(rows):
        if close_after is not None and i >= close_after:
            send_reply(conn, out)
            conn.shutdown(socket.SHUT_RDWR)
            conn.close()
            return None
        out += row(columns, values, codec)
    if close_after is not None:
        send_reply(conn, out)
        conn.shutdown(socket.SHUT_RDWR)
        conn.close()
        return None
    send_reply(conn, out + done(0x0010, len(rows)))
    return True


def serve(conn, scenario, started):
    try:
        kind, record = read_message(conn)
        if kind != 0x02 or len(record) < 568:
            conn.close()
            return
        codec = scenario.codec
        user = login_string(record, 31).decode(codec, "replace")
        n = record[203]
        password_bytes = record[204:204 + n] if n else login_string(record, 62)
        password = password_bytes.decode(codec, "replace")
        ok = user == scenario.user and password == scenario.password
        scenario.record({"event": "login", "user": user, "password": password, "accepted": ok})
        if scenario.stall == "login":
            stall_until_closed(conn, scenario, started)
            return
        capability = record[568:] if record[568:569] == b"\xE2" else b""
        if not ok:
            send_reply(conn, eed(4002, 14, "Login failed.", codec) + loginack(False) +
                       done(0x0002))
            conn.close()
            return
        reply = b""
        if scenario.charset:
            reply += envchange(3, scenario.charset.encode("ascii"))
        reply += envchange(1, b"tambrix", b"master")
        reply += loginack(True) + capability + done()
        send_reply(conn, reply)
        if scenario.stall == "after_login":
            stall_until_closed(conn, scenario, started)
            return
        while True:
            kind, payload = read_message(conn)
            if kind == 0x06:  # a cancel with nothing running
                send_reply(conn, done(0x0020))
                continue
            raw = language_text(kind, payload)
            if raw is None:
                send_reply(conn, eed(2812, 16, "Unsupported request", codec) + done(0x0002))
                continue
            sql = raw.decode(codec, "replace")
            scenario.record({"event": "statement", "sql": sql})
            result = answer(conn, scenario, sql)
            if result is None:
                return
            if result is False:
                stall_until_closed(conn, scenario, started)
                return
    except (EOFError, OSError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        scenario = Scenario(json.load(f))
    started = time.monotonic()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.5)
    print(listener.getsockname()[1], flush=True)

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        except (OSError, ValueError):
            pass
        scenario.lifetime = 0

    threading.Thread(target=watch_stdin, daemon=True).start()
    while time.monotonic() - started < scenario.lifetime:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, scenario, started), daemon=True).start()
    listener.close()


if __name__ == "__main__":
    main()
